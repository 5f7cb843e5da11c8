// SPDX-License-Identifier: MIT
// What a page cannot do to the user's files: every download it starts, by an attachment in a
// frame or a link with a download name, is refused before anything is written, moved or
// removed, and the context menu offers no item that only downloads.
//
// These tests run in a process whose home folder is a folder of their own, named to GLib
// before anything reads it: a download that gets through lands there and not in the home of
// whoever runs the tests.
#include <X11/keysym.h>
#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ranges>
#include <sstream>

#include "page_test.h"
#include "tests/e2e/harness/loopback_http_server.h"
#include "tests/e2e/support/temp_folder.h"
#include "tests/support/output_capture.h"

namespace inkveil::e2e {
namespace {

using test_support::OutputCapture;

namespace fs = std::filesystem;
using casement::glib::SignalGuard;

constexpr std::string_view users_words = "the user's own words\n";
constexpr std::string_view users_shell_start = "export EDITOR=vi\n";
constexpr std::string_view planted = "planted by the page\n";

/// The home folder of this process, named once, before GLib reads HOME: a user's home with a
/// Downloads folder that user-dirs.dirs names as the download folder.
std::expected<fs::path, std::string> private_home() {
    static const auto folder = [] {
        auto created = TempFolder::create("inkveil-home-");
        if (created) {
            ::setenv("HOME", created->path().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (created->path() / ".config").c_str(), 1);
        }
        return created;
    }();
    if (!folder) return std::unexpected(folder.error());
    return folder->path();
}

void write_file(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

/// Puts the user's files in place, as they are before every test.
void furnish_home(const fs::path& home) {
    write_file(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    write_file(home / "victim.txt", users_words);
    write_file(home / ".bashrc", users_shell_start);
    write_file(home / "Downloads/victim.txt", users_words);
}

/// Every folder and file under `root` by its path inside it, each file with its contents.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[name + "/"] = "";
        } else {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream contents;
            contents << file.rdbuf();
            tree[name] = contents.str();
        }
    }
    return tree;
}

/// Every change that the system reports in a folder tree from now on, also what is created
/// and removed again in between, such as a partly written download.
class TreeChanges {
public:
    explicit TreeChanges(const fs::path& root)
        : m_root(root), m_descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch(root);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory()) watch(entry.path());
        }
    }
    TreeChanges(const TreeChanges&) = delete;
    TreeChanges& operator=(const TreeChanges&) = delete;
    ~TreeChanges() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }

    bool watching() const { return m_descriptor >= 0 && m_unwatched.empty(); }
    const std::string& unwatched() const { return m_unwatched; }

    /// What changed since the last call, one "what path" line each.
    std::vector<std::string> read() {
        std::vector<std::string> seen;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const auto count = ::read(m_descriptor, buffer, sizeof buffer);
            if (count <= 0) return seen;
            for (std::size_t at = 0; at < static_cast<std::size_t>(count);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                auto path = fs::relative(m_folders[event->wd], m_root);
                if (event->len) path /= event->name;
                seen.push_back(describe(event->mask) + " " + path.string());
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    static constexpr std::uint32_t changes = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                                             IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

    void watch(const fs::path& folder) {
        const int watch = ::inotify_add_watch(m_descriptor, folder.c_str(), changes);
        if (watch < 0) {
            m_unwatched += folder.string() + " ";
            return;
        }
        m_folders[watch] = folder;
    }

    static std::string describe(std::uint32_t mask) {
        static constexpr std::pair<std::uint32_t, std::string_view> names[] = {
            {IN_CREATE, "created"},     {IN_DELETE, "removed"},       {IN_MODIFY, "written"},
            {IN_ATTRIB, "changed"},     {IN_MOVED_FROM, "moved out"}, {IN_MOVED_TO, "moved in"},
            {IN_CLOSE_WRITE, "closed"},
        };
        std::string text;
        for (const auto& [bit, name] : names) {
            if (mask & bit) text += (text.empty() ? "" : "+") + std::string(name);
        }
        return text.empty() ? "event" : text;
    }

    fs::path m_root;
    int m_descriptor;
    std::map<int, fs::path> m_folders;
    std::string m_unwatched;
};

/// The downloads of a web context from now on, and how many of them have ended (finished,
/// whether they failed or not).
class DownloadWatch {
public:
    explicit DownloadWatch(WebKitWebContext* context) {
        m_signals.emplace_back(
            context, g_signal_connect(context, "download-started", G_CALLBACK(&on_started), this));
    }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    int started() const { return m_started; }
    int ended() const { return m_ended; }

private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto* self = static_cast<DownloadWatch*>(data);
        ++self->m_started;
        auto on_finished =
            +[](WebKitDownload*, gpointer watch) { ++static_cast<DownloadWatch*>(watch)->m_ended; };
        self->m_signals.emplace_back(
            download, g_signal_connect(download, "finished", G_CALLBACK(on_finished), self));
    }

    int m_started = 0;
    int m_ended = 0;
    std::vector<SignalGuard> m_signals;
};

/// A page test in the process's own home folder.
class PrivateHomeTest : public PageTest {
protected:
    void SetUp() override {
        auto named = private_home();
        ASSERT_TRUE(named) << named.error();
        m_home = *named;
        const auto& home = m_home;
        furnish_home(home);
        g_reload_user_special_dirs_cache();
        // Should GLib have read the home folder before it was named, a download that gets
        // through would land in the real one: stop here.
        ASSERT_EQ(fs::path(g_get_home_dir()), home)
            << "GLib has read another home folder: run these tests in a process of their own";
        ASSERT_EQ(fs::path(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)), home / "Downloads");
    }

    const fs::path& home() const { return m_home; }

private:
    fs::path m_home;
};

enum class Starter { ChildFrameAttachment, TopFrameLink };

struct DownloadCase {
    std::string_view name;
    Starter starter;
    /// The file name the page asks for.
    std::string_view file_name;
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

/// The script with which the page starts the download: a frame of the attachment that
/// `server` answers with, else a link of the top frame to a blob, clicked.
std::string starting_script(const DownloadCase& download, const LoopbackHttpServer* server) {
    if (server) {
        return "const frame = document.createElement('iframe'); frame.src = " +
               js_string(server->url()) + "; document.body.append(frame); true";
    }
    return "const link = document.createElement('a');"
           " link.href = URL.createObjectURL(new Blob([" +
           js_string(planted) + "])); link.download = " + js_string(download.file_name) +
           "; document.body.append(link); link.click(); true";
}

class DownloadRefusalTest : public PrivateHomeTest,
                            public testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadRefusalTest, LeavesTheHomeAndDownloadsFoldersAsTheyWereAndSaysSo) {
    const auto& download = GetParam();
    std::unique_ptr<LoopbackHttpServer> server;
    if (download.starter == Starter::ChildFrameAttachment) {
        auto started = LoopbackHttpServer::start(std::string(planted),
                                                 "Content-Disposition: attachment; filename=\"" +
                                                     std::string(download.file_name) + "\"\r\n");
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
    }
    ASSERT_NO_FATAL_FAILURE(open("indexant.html"));

    const auto before = tree_of(home());
    TreeChanges changes(home());
    ASSERT_TRUE(changes.watching()) << "cannot watch " << changes.unwatched();
    DownloadWatch downloads(webkit_web_view_get_context(harness().window().web_view()));
    auto capture = OutputCapture::start(STDERR_FILENO);
    ASSERT_TRUE(capture) << capture.error();

    auto started = harness().evaluate(starting_script(download, server.get()), step_deadline());
    const bool ended = pump_until(
        [&] { return downloads.started() > 0 && downloads.ended() == downloads.started(); },
        step_deadline());
    const auto error_output = capture->finish();

    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(ended) << downloads.started() << " downloads started, " << downloads.ended()
                       << " ended";
    EXPECT_EQ(downloads.started(), 1);
    EXPECT_EQ(tree_of(home()), before) << "the home folder changed";
    EXPECT_EQ(changes.read(), std::vector<std::string>{}) << "something was written in the home";

    std::vector<std::string> refusals;
    for (const auto line : std::views::split(error_output, '\n')) {
        std::string text(line.begin(), line.end());
        if (text.find("download") != std::string::npos) refusals.push_back(text);
    }
    ASSERT_EQ(refusals.size(), 1u) << "error output:\n" << error_output;
    EXPECT_NE(refusals[0].find("refused"), std::string::npos) << refusals[0];
    const std::string source = server ? server->url() : "blob:casement://localhost/";
    EXPECT_NE(refusals[0].find(source), std::string::npos) << refusals[0];
}

INSTANTIATE_TEST_SUITE_P(
    PageDownloads, DownloadRefusalTest,
    testing::Values(DownloadCase{"AttachmentNamedAsAFileOfTheUser", Starter::ChildFrameAttachment,
                                 "victim.txt"},
                    DownloadCase{"AttachmentNamedAsTheShellStartFile",
                                 Starter::ChildFrameAttachment, ".bashrc"},
                    DownloadCase{"AttachmentNamedWithAFolderPath", Starter::ChildFrameAttachment,
                                 ".config/autostart/evil.desktop"},
                    DownloadCase{"LinkOfTheTopFrameToABlob", Starter::TopFrameLink, "victim.txt"}),
    [](const testing::TestParamInfo<DownloadCase>& param) {
        return std::string(param.param.name);
    });

/// What the context menu of one right-click offered: what was under the pointer, and the
/// stock action of each item as the web view was about to show them.
struct MenuOffer {
    bool link = false;
    bool image = false;
    std::vector<WebKitContextMenuAction> actions;
};

/// The labels of the items of the context menu on screen; none while no menu is shown.
std::vector<std::string> shown_menu_labels() {
    std::vector<std::string> labels;
    GList* toplevels = gtk_window_list_toplevels();
    for (auto* item = toplevels; item; item = item->next) {
        auto* popup = GTK_WIDGET(item->data);
        auto* menu = GTK_IS_BIN(popup) ? gtk_bin_get_child(GTK_BIN(popup)) : nullptr;
        if (!menu || !GTK_IS_MENU(menu) || !gtk_widget_get_mapped(menu)) continue;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (auto* child = children; child; child = child->next) {
            auto* widget = GTK_WIDGET(child->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(widget) || !gtk_widget_get_visible(widget)) continue;
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
            labels.emplace_back(label ? label : "");
        }
        g_list_free(children);
    }
    g_list_free(toplevels);
    return labels;
}

class ContextMenuTest : public PrivateHomeTest,
                        public testing::WithParamInterface<std::string_view> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PrivateHomeTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(open("indexant.html"));
        ASSERT_NO_FATAL_FAILURE(connect_input());
    }
};

TEST_P(ContextMenuTest, OffersNoItemThatDownloads) {
    // Runs after the shell's own handler: it sees the menu as the web view then shows it.
    std::optional<MenuOffer> offer;
    auto on_menu = +[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer data) -> gboolean {
        auto& seen = static_cast<std::optional<MenuOffer>*>(data)->emplace();
        seen.link = webkit_hit_test_result_context_is_link(hit);
        seen.image = webkit_hit_test_result_context_is_image(hit);
        for (auto* item = webkit_context_menu_get_items(menu); item; item = item->next) {
            seen.actions.push_back(
                webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
        }
        return FALSE;
    };
    auto* view = harness().window().web_view();
    const SignalGuard connected(
        view, g_signal_connect(view, "context-menu", G_CALLBACK(on_menu), &offer));

    auto centre = harness().element_centre(GetParam(), step_deadline());
    ASSERT_TRUE(centre) << centre.error();
    // The menu opens on the press and is closed with Escape before the release, so that no
    // release can choose an item.
    input().move_pointer(*centre);
    input().button_down(3);
    std::vector<std::string> labels;
    const bool shown = pump_until(
        [&] {
            labels = shown_menu_labels();
            return offer && !labels.empty();
        },
        step_deadline());
    ASSERT_TRUE(input().tap(XK_Escape));
    const bool closed = pump_until([] { return shown_menu_labels().empty(); }, step_deadline());
    input().button_up(3);

    ASSERT_TRUE(shown) << "no context menu was shown";
    EXPECT_TRUE(closed) << "the context menu stayed open";
    EXPECT_TRUE(offer->link && offer->image) << "the right-click missed the linked image";
    static constexpr WebKitContextMenuAction downloads[] = {
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
    };
    std::ostringstream shown_text;
    for (const auto& label : labels) shown_text << " [" << label << "]";
    for (const auto action : downloads) {
        EXPECT_EQ(std::ranges::count(offer->actions, action), 0)
            << "download action " << action << " offered; the menu showed" << shown_text.str();
    }
    EXPECT_EQ(labels.size(),
              offer->actions.size() -
                  std::ranges::count(offer->actions, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION))
        << "the menu on screen is not the one offered:" << shown_text.str();
}

INSTANTIATE_TEST_SUITE_P(DemoPageLogos, ContextMenuTest,
                         testing::Values(".logo.casement", ".logo.vanilla"),
                         [](const testing::TestParamInfo<std::string_view>& param) {
                             return param.index == 0 ? std::string("CasementLogo")
                                                     : std::string("JavaScriptLogo");
                         });

}  // namespace
}  // namespace inkveil::e2e
