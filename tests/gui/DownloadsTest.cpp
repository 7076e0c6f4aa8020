// Files a page answers with: saved only where a person says, told in one
// line when they break off, never written when nobody asked for them.

#include <gtest/gtest.h>

#include <set>

#include "Files.h"
#include "HostilePageFixture.h"

namespace nimbrel::testing {
namespace {

// The save dialog as a person reads and fills it. GTK 4.10 deprecates the
// chooser that GTK 4.8 offers; its successor has no fields to read.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
std::string ChosenName(GtkWindow* dialog) {
    g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    return name ? name : "";
}
std::string ChosenFolder(GtkWindow* dialog) {
    g_autoptr(GFile) folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    g_autofree char* path = folder ? g_file_get_path(folder) : nullptr;
    return path ? path : "";
}
bool ChooseFolder(GtkWindow* dialog, const std::filesystem::path& folder) {
    g_autoptr(GFile) chosen = g_file_new_for_path(folder.c_str());
    return gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), chosen, nullptr);
}
void ChooseName(GtkWindow* dialog, const char* name) { gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name); }
G_GNUC_END_IGNORE_DEPRECATIONS

// The folder a save dialog shows, once it has read it; a person waits for
// that. (Closed while it still reads, GTK's dialog says that it could not
// show the folder.)
std::string ShownFolder(GtkWindow* dialog) {
    std::string shown;
    RunUntil([&] {
        shown = ChosenFolder(dialog);
        return !shown.empty();
    }, 5s);
    RunFor(300ms);
    return shown;
}

class DownloadsTest : public HostilePageFixture {};

// A person's choice that answers with a file opens the save dialog at the
// download directory with a safe name; the file is written only there.
TEST_F(DownloadsTest, ChosenAttachmentIsSavedWhereThePersonSays) {
    server.On("/ois/", LoopbackServer::Attachment("../.radar loop.kmz", "PK\x03\x04 globe"));
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    GtkWindow* dialog = SaveDialogs().front();
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), window_->Window());
    EXPECT_EQ(ChosenName(dialog), "radar loop.kmz");
    EXPECT_EQ(ShownFolder(dialog), DownloadDirectory().string());

    // The person picks another folder and types another name.
    const auto target = scratch.Path() / "saved" / "loop.kmz";
    std::filesystem::create_directories(target.parent_path());
    ASSERT_TRUE(ChooseFolder(dialog, target.parent_path()));
    RunFor(300ms);
    ChooseName(dialog, "loop.kmz");
    Answer(dialog, GTK_RESPONSE_ACCEPT);

    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    EXPECT_EQ(OpenMessages(), std::vector<std::string>{"Saved " + target.string() + "."});
    EXPECT_EQ(ReadFile(target), "PK\x03\x04 globe");
    EXPECT_EQ(FilesUnder(target.parent_path()), std::set<std::string>{"loop.kmz"}) << "no partial file left";
    EXPECT_EQ(CurrentUri(), server.Uri("/")) << "the page stays";
    // Besides the file, the desktop's list of recent files may name it.
    ExpectNothingWritten(".local/share/recently-used.xbel");
}

// An attachment whose server sends its first bytes and then nothing: the
// message stays in `sending`, for the test to cut its connection.
LoopbackServer::Handler AttachmentThatStops(SoupServerMessage*& sending) {
    return [&sending](SoupServerMessage* message) {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_append(headers, "Content-Disposition", "attachment; filename=\"big.zip\"");
        soup_message_headers_set_content_length(headers, 100000);  // more than ever comes
        soup_message_headers_set_content_type(headers, "application/zip", nullptr);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        // More than the engine reads before it decides what the content is.
        const std::string start = "PK" + std::string(4096, '\0');
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, start.data(),
                                 start.size());
        sending = message;
    };
}

// A download that breaks off is told in one line, and leaves no part behind.
TEST_F(DownloadsTest, InterruptedDownloadIsToldInOneLine) {
    SoupServerMessage* sending = nullptr;
    server.On("/ois/", AttachmentThatStops(sending));
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    GtkWindow* dialog = SaveDialogs().front();
    ShownFolder(dialog);
    const auto folder = scratch.Path() / "saved";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ChooseFolder(dialog, folder));
    RunFor(300ms);
    Answer(dialog, GTK_RESPONSE_ACCEPT);
    RunFor(500ms);
    ASSERT_NE(sending, nullptr);
    g_autoptr(GIOStream) connection = soup_server_message_steal_connection(sending);  // the server goes away
    g_io_stream_close(connection, nullptr, nullptr);
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }, 20s)) << "nothing told";
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("The download of " + (folder / "big.zip").string() + " failed: "))
        << messages[0];
    EXPECT_EQ(messages[0].find('\n'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "big.zip"));
    ExpectNothingWritten(".local/share/recently-used.xbel");
}

// The server goes away while the save dialog is still open. Whether the
// engine tells the failure at once (and the dialog must go with its
// download) or only once the person has said where, it is told in one line,
// the dialog is gone, and nothing is written.
TEST_F(DownloadsTest, ServerGoneWhileTheDialogIsOpenIsToldInOneLine) {
    SoupServerMessage* sending = nullptr;
    server.On("/ois/", AttachmentThatStops(sending));
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    ShownFolder(SaveDialogs().front());
    ASSERT_NE(sending, nullptr);
    g_autoptr(GIOStream) connection = soup_server_message_steal_connection(sending);
    g_io_stream_close(connection, nullptr, nullptr);
    RunUntil([] { return !OpenMessages().empty(); }, 3s);
    const auto folder = scratch.Path() / "saved";
    if (!SaveDialogs().empty()) {
        // This engine waits for the person's answer before it reads on.
        EXPECT_TRUE(OpenMessages().empty()) << "a failure told while its dialog stays open";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(ChooseFolder(SaveDialogs().front(), folder));
        RunFor(300ms);
        Answer(SaveDialogs().front(), GTK_RESPONSE_ACCEPT);
    }
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }, 20s)) << "nothing told";
    RunFor(500ms);
    EXPECT_TRUE(SaveDialogs().empty());
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("The download of ")) << messages[0];
    EXPECT_NE(messages[0].find("big.zip failed: "), std::string::npos) << messages[0];
    EXPECT_FALSE(std::filesystem::exists(folder / "big.zip"));
    ExpectNothingWritten(".local/share/recently-used.xbel");
}

TEST_F(DownloadsTest, CancelledSaveWritesNothing) {
    server.On("/ois/", LoopbackServer::Attachment("data.zip", "PK", "application/zip"));
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    ShownFolder(SaveDialogs().front());
    Answer(SaveDialogs().front(), GTK_RESPONSE_CANCEL);
    RunFor(1s);
    EXPECT_TRUE(SaveDialogs().empty());
    EXPECT_TRUE(OpenMessages().empty()) << "a cancelled save is no failure";
    ExpectNothingWritten();
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// Files that no person asked for: no dialog, nothing written, the page stays.
struct RefusedDownload {
    const char* Name;
    std::function<void(HostilePageFixture&, LoopbackServer&)> Start;
};

class RefusedDownloadTest : public HostilePageFixture, public ::testing::WithParamInterface<RefusedDownload> {};

const RefusedDownload RefusedDownloads[] = {
    {"ScriptWithoutAClick",
     [](HostilePageFixture&, LoopbackServer& server) {
         server.On("/file.kmz", LoopbackServer::Attachment("file.kmz", "PK"));
         server.On("/", LoopbackServer::Page("<title>Stand-in home</title><script>location.href = '/file.kmz';</script>"));
     }},
    {"IdleRefresh",
     [](HostilePageFixture&, LoopbackServer& server) {
         server.On("/", LoopbackServer::Attachment("again.kmz", "PK"));
     }},
};

TEST_P(RefusedDownloadTest, NoDialogAndNothingWritten) {
    GetParam().Start(*this, server);
    const int before = server.Count("/");
    // The home page answers differently now; the person's view of it is refreshed without them.
    window_->Watchdog().ResetIdle();
    TickToTheIdleRefresh();
    ASSERT_TRUE(server.WaitForRequest("/", before));
    RunFor(2s);
    EXPECT_TRUE(SaveDialogs().empty()) << "a save dialog nobody asked for";
    EXPECT_TRUE(OpenMessages().empty());
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDownloadTest, ::testing::ValuesIn(RefusedDownloads),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// A person's click on a link to a file is a request for it.
TEST_F(DownloadsTest, ClickedLinkToAFileOpensTheSaveDialog) {
    server.On("/links.html", LoopbackServer::Page(
        "<title>Links</title><a href='/loop.kmz' style='position:fixed;inset:0;display:block'>Radar loop</a>"));
    server.On("/loop.kmz", LoopbackServer::Attachment("loop.kmz", "PK"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    Click();
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    ShownFolder(SaveDialogs().front());
    Answer(SaveDialogs().front(), GTK_RESPONSE_CANCEL);
    RunFor(500ms);
    EXPECT_TRUE(OpenMessages().empty());
    ExpectNothingWritten();
}

// A person's click on a link with a `download` attribute asks for the file,
// though the server sends it as an ordinary page.
TEST_F(DownloadsTest, ClickedDownloadLinkOpensTheSaveDialog) {
    server.On("/links.html", LoopbackServer::Page(
        "<title>Links</title><a href='/loop.txt' download='loop.txt' "
        "style='position:fixed;inset:0;display:block'>Radar loop</a>"));
    server.On("/loop.txt", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "loop", 4);
    });
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    Click();
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    EXPECT_EQ(ChosenName(SaveDialogs().front()), "loop.txt");
    RunFor(500ms);
    Answer(SaveDialogs().front(), GTK_RESPONSE_CANCEL);
    RunFor(500ms);
    EXPECT_EQ(CurrentUri(), server.Uri("/links.html"));
    ExpectNothingWritten();
}

// A script clicking such a link is no person.
TEST_F(DownloadsTest, ScriptedDownloadLinkIsRefused) {
    server.On("/links.html", LoopbackServer::Page(
        "<title>Links</title><a id=link href='/loop.txt' download>Radar loop</a>"
        "<script>setTimeout(() => document.getElementById('link').click(), 500);</script>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    RunFor(4s);
    EXPECT_TRUE(SaveDialogs().empty()) << "a save dialog nobody asked for";
    ExpectNothingWritten();
}

// One click that sets twenty downloads going gets one save dialog; the rest
// are refused, then and after that dialog is answered.
TEST_F(DownloadsTest, OneClickGetsOneSaveDialog) {
    std::string frames;
    for (int i = 0; i < 20; ++i) {
        const std::string path = "/file" + std::to_string(i) + ".kmz";
        server.On(path, LoopbackServer::Attachment("file" + std::to_string(i) + ".kmz", "PK"));
        frames += "add('" + path + "');";
    }
    server.On("/links.html", LoopbackServer::Page(
        "<title>Links</title><div id=all style='position:fixed;inset:0'>All files</div><script>"
        "function add(path) { const f = document.createElement('iframe'); f.src = path; document.body.append(f); }"
        "document.getElementById('all').onclick = () => {" + frames + "};</script>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    Click();
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    RunFor(3s);
    EXPECT_EQ(SaveDialogs().size(), 1u);
    RunFor(500ms);  // the dialog reads its folder
    Answer(SaveDialogs().front(), GTK_RESPONSE_CANCEL);
    RunFor(3s);
    EXPECT_TRUE(SaveDialogs().empty()) << "another dialog for the same click";
    ExpectNothingWritten();
}

// An idle refresh that the server answers with a file has nothing to show:
// our page says why, and the next refresh tries again.
TEST_F(DownloadsTest, IdleRefreshAnsweredWithAFileGetsOwnPage) {
    server.On("/", LoopbackServer::Attachment("again.kmz", "PK"));
    const int before = server.Count("/");
    TickToTheIdleRefresh();
    ASSERT_TRUE(server.WaitForRequest("/", before));
    const std::string reason = WaitForOwnPage(server.Uri("/"));
    EXPECT_NE(reason.find("with a file to save (again.kmz)"), std::string::npos) << reason;
    EXPECT_TRUE(SaveDialogs().empty());
    const int again = server.Count("/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/", again)) << "the next refresh did not try again";
    EXPECT_FALSE(WaitForOwnPage(server.Uri("/")).empty());
    ExpectNothingWritten();
}

}  // namespace
}  // namespace nimbrel::testing
