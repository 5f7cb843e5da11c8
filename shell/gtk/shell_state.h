// SPDX-License-Identifier: MIT
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "main_loop_proxy.h"
#include "shell/core/app_context.h"
#include "shell/core/modules.h"
#include "shell/gtk/application.h"
#include "shell/glib/ref.h"
#include "shell/x11/hot_key_grabber.h"
#include "window.h"

namespace casement {

/// Everything the shell keeps for the run. Lives on the main thread until the process ends;
/// worker threads reach it only through the proxy and the services.
struct ShellState {
    std::shared_ptr<const AppContext> context;
    CommandHandler command_handler;
    RunEventHandler on_event;
    GMainLoop* loop = nullptr;
    std::unique_ptr<gtk::MainLoopProxy> proxy;
    std::unique_ptr<x11::HotKeyGrabber> hot_keys;
    glib::Ref<WebKitWebContext> web_context;
    std::map<std::string, std::shared_ptr<gtk::Window>> windows;
    std::map<std::string, std::shared_ptr<WindowHandle>> handles;
    std::unique_ptr<ShellServices> services;
    ModuleEnvironment modules;
    /// When each window's page process last ended, to tell a crash from a crash loop.
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> page_process_ends;

    std::shared_ptr<gtk::Window> window(const std::string& label) const {
        const auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second;
    }
    std::shared_ptr<WindowHandle> handle(const std::string& label) const {
        const auto found = handles.find(label);
        return found == handles.end() ? nullptr : found->second;
    }
};

}  // namespace casement
