// SPDX-License-Identifier: MIT
// Sends the typed name to the host's "greet" command and shows the reply.

const core = window.__CASEMENT__.core;
const invoke = core.invoke.bind(core);

let greetInputEl;
let greetMsgEl;

async function greet() {
  // As text, never as markup: a name may hold anything the user typed.
  greetMsgEl.textContent = await invoke("greet", { name: greetInputEl.value });
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  document.querySelector("#greet-button").addEventListener("click", () => {
    greet();
  });
});
