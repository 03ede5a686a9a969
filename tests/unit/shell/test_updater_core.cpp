// The update commands' logic against a real temporary directory: the slot,
// the download directory's safety, chunks, and the install checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../../common/temp_dir.hpp"
#include "fake_env.hpp"
#include "updater/download_dir.hpp"
#include "updater/update_slot.hpp"
#include "updater/update_steps.hpp"

namespace fs = std::filesystem;

namespace {

using shell::UpdateProgress;
using shell::UpdateSlot;
namespace update = shell::update;

// Drives begin, chunk and install on one slot, in the order a real update uses them. Progress
// events and launch requests are recorded instead of being sent or run. The download directory is
// not created here, since making it is part of what begin must do.
class UpdaterCore : public ::testing::Test {
protected:
    // Success gives the file's path as text and failure gives "error: " plus the message, so one
    // string comparison covers both.
    std::string begin(const std::string& name, std::uint64_t total = 0) {
        auto r = update::begin(slot_, name, total, dir_);
        return r ? *r : "error: " + r.error();
    }
    update::Outcome<std::uint64_t> chunk(const std::string& data) {
        return update::chunk(slot_, data, [this](const UpdateProgress& p) { events_.push_back(p); });
    }
    // The argument list is recorded before the failure set in launch_error_ is returned. An empty
    // launched_ therefore means that install refused before it reached the launcher.
    update::Outcome<std::string> install() {
        return update::install(slot_, [this](const std::vector<std::string>& argv) -> support::Status<std::string> {
            launched_.push_back(argv);
            if (launch_error_) return support::Unexpected(*launch_error_);
            return support::Unit{};
        });
    }
    // A file that cannot be opened reads as empty text, so comparisons with real content also show
    // that the file is there.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test_support::TempDir temp_{"talvo-updater-test"};
    // The order matters: root_ is built from temp_ and dir_ from root_. Tests point dir_ elsewhere
    // to choose where the next begin puts its file.
    fs::path root_ = temp_.path();
    fs::path dir_ = root_ / "talvo-update";
    UpdateSlot slot_;
    std::vector<UpdateProgress> events_;
    std::vector<std::vector<std::string>> launched_;
    std::optional<std::string> launch_error_;
};

TEST_F(UpdaterCore, DownloadsChunksAndReportsEachOne) {
    // Only the part after the last backslash is kept and its space is dropped. The capital ".EXE"
    // is accepted and stays as given.
    EXPECT_EQ(begin("C:\\Users\\x\\Setup 2.0.EXE", 6), (dir_ / "Setup2.0.EXE").string());
    auto mode = fs::status(dir_).permissions();
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_all);

    // Four base64 characters carry three bytes: "QUJD" is "ABC", half of the six announced, hence
    // 50 percent below.
    auto r1 = chunk("QUJD");
    ASSERT_TRUE(r1);
    EXPECT_EQ(*r1, 3u);
    auto r2 = chunk("=");  // nothing appended, still an event
    ASSERT_TRUE(r2);
    EXPECT_EQ(*r2, 3u);
    // The line feed inside the data is skipped, leaving "REVG", which is "DEF".
    auto r3 = chunk("R\nEVG");
    ASSERT_TRUE(r3);
    EXPECT_EQ(*r3, 6u);
    EXPECT_EQ(read(dir_ / "Setup2.0.EXE"), "ABCDEF");
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_EQ(events_[0], (UpdateProgress{3, 6, 50}));
    EXPECT_EQ(events_[1], (UpdateProgress{3, 6, 50}));
    EXPECT_EQ(events_[2], (UpdateProgress{6, 6, 100}));

    auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, (dir_ / "Setup2.0.EXE").string());
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0], (std::vector<std::string>{(dir_ / "Setup2.0.EXE").string(), "/S", "/UPDATE", "/R"}));

    // Install leaves the slot as it was: a later chunk still appends.
    auto more = chunk("QQ");
    ASSERT_TRUE(more);
    // "QQ" without padding is the single byte "A". Seven bytes now stand against six announced:
    // chunk accepts that, and the comparison with the total is left to install.
    EXPECT_EQ(*more, 7u);
    EXPECT_EQ(read(dir_ / "Setup2.0.EXE"), "ABCDEFA");
}

TEST_F(UpdaterCore, ErrorsBeforeAnyDownloadAndBadChunks) {
    EXPECT_EQ(chunk("QQ").error(), "no download in progress");
    EXPECT_EQ(install().error(), "no download in progress");
    EXPECT_EQ(chunk("Q-").error(), "bad base64");  // decoding comes before the slot
    EXPECT_EQ(begin("setup.zip"), "error: unsupported installer kind");
    EXPECT_FALSE(fs::exists(dir_));  // name rules come before the directory

    begin("a.deb");
    // A form feed is rejected although a line feed is skipped. The valid "QUJD" before it is not
    // written either, as the checks below show: a chunk is taken whole or not at all.
    EXPECT_EQ(chunk("QUJD\f").error(), "bad base64");
    EXPECT_EQ(fs::file_size(dir_ / "a.deb"), 0u);
    EXPECT_TRUE(events_.empty());
}

// The slot holds one download. After the second begin, chunks go to the new file and the count
// starts again from zero, while the first file stays on disk with what it had.
TEST_F(UpdaterCore, SecondBeginReplacesTheFirstAndEmptiesAnExistingFile) {
    begin("one.deb");
    ASSERT_TRUE(chunk("QUJD"));
    begin("two.deb", 100);
    ASSERT_TRUE(chunk("QQ"));
    EXPECT_EQ(read(dir_ / "one.deb"), "ABC");
    EXPECT_EQ(read(dir_ / "two.deb"), "A");
    EXPECT_EQ(events_.back(), (UpdateProgress{1, 100, 1}));

    begin("one.deb");
    EXPECT_EQ(fs::file_size(dir_ / "one.deb"), 0u);
}

TEST_F(UpdaterCore, InstallChecksSizesAndTheFileItself) {
    // Nothing received yet: empty file.
    begin("a.deb");
    EXPECT_EQ(install().error(), "incomplete download");

    // Received above the announced total: 100 in the event, then a mismatch.
    begin("a.deb", 2);
    ASSERT_TRUE(chunk("QUJD"));
    // Three bytes of an announced two would be 150 percent; the event stops at 100, and install
    // reports the difference.
    EXPECT_EQ(events_.back().percent, 100);
    EXPECT_EQ(install().error(), "size mismatch");

    // Total 0 skips the total check.
    begin("a.deb", 0);
    ASSERT_TRUE(chunk("QUJD"));
    ASSERT_TRUE(install());
    // A .deb is not run itself but handed to xdg-open, unlike the .EXE, which is started directly
    // with its own arguments.
    EXPECT_EQ(launched_.back(), (std::vector<std::string>{"xdg-open", (dir_ / "a.deb").string()}));

    // The file grew behind our back.
    { std::ofstream(dir_ / "a.deb", std::ios::app) << "x"; }
    // Four bytes on disk no longer match the three received. With no announced total, this
    // comparison still applies.
    EXPECT_EQ(install().error(), "incomplete download");

    // Removed between chunks: the chunk answers the system's text, install
    // answers "incomplete download".
    begin("b.deb");
    ASSERT_TRUE(chunk("QUJD"));
    // The "No such file" answer below shows that chunk opens the existing file and does not create
    // it again, which would leave a file without its first bytes.
    fs::remove(dir_ / "b.deb");
    EXPECT_EQ(chunk("QQ").error(), "No such file or directory");
    EXPECT_EQ(install().error(), "incomplete download");

    // Replaced by another file of the same size, or by a link to one.
    begin("c.deb");
    ASSERT_TRUE(chunk("QUJD"));
    { std::ofstream(root_ / "other") << "ABC"; }
    fs::rename(root_ / "other", dir_ / "c.deb");
    // Size and content are the same here, so install must recognise the very file that begin made,
    // not merely one that looks like it.
    EXPECT_EQ(install().error(), "incomplete download");
    begin("d.deb");
    ASSERT_TRUE(chunk("QUJD"));
    { std::ofstream(root_ / "other") << "ABC"; }
    fs::remove(dir_ / "d.deb");
    fs::create_symlink(root_ / "other", dir_ / "d.deb");
    EXPECT_EQ(install().error(), "incomplete download");
    // And a chunk does not write through that link.
    EXPECT_EQ(chunk("QQ").error(), "Too many levels of symbolic links");
    // The refused chunk left the link's target alone: it still holds "ABC" without the extra "A".
    EXPECT_EQ(read(root_ / "other"), "ABC");

    // The launcher's failure.
    begin("e.deb");
    ASSERT_TRUE(chunk("QUJD"));
    launch_error_ = "No such file or directory";
    EXPECT_EQ(install().error(), "Failed to start installer: No such file or directory");
}

TEST_F(UpdaterCore, AppImageIsMadeExecutableAndRunWithoutArguments) {
    begin("Talvo.AppImage");
    ASSERT_TRUE(chunk("IyEvYmluL3NoCg=="));
    // The file starts as read-only for its owner, so the 0755 below can only come from install.
    fs::permissions(dir_ / "Talvo.AppImage", fs::perms::owner_read);
    ASSERT_TRUE(install());
    EXPECT_EQ(launched_.back(), (std::vector<std::string>{(dir_ / "Talvo.AppImage").string()}));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "Talvo.AppImage").c_str(), &st), 0);
    // The mask covers the set-id and sticky bits as well, so the mode must be exactly 0755 with
    // none of those set.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(UpdaterCore, PathTextReplacesBadUtf8) {
    // The byte 0xFF cannot occur in UTF-8. In the returned text it becomes U+FFFD (EF BF BD),
    // while the file on disk and the launched argument keep the raw byte; the replaced text would
    // name a path that does not exist.
    dir_ = root_ / "bad\xff" / "talvo-update";
    EXPECT_EQ(begin("a.msi"), (root_ / "bad\xEF\xBF\xBD" / "talvo-update" / "a.msi").string());
    EXPECT_TRUE(fs::exists(dir_ / "a.msi"));  // the real bytes on disk
    ASSERT_TRUE(chunk("QUJD"));
    auto installed = install();
    ASSERT_TRUE(installed);
    EXPECT_EQ(*installed, (root_ / "bad\xEF\xBF\xBD" / "talvo-update" / "a.msi").string());
    EXPECT_EQ(launched_.back()[0], (dir_ / "a.msi").string());  // argv keeps the bytes
}

TEST_F(UpdaterCore, DownloadDirectoryMustBeOurOwnRealDirectory) {
    // Missing parents are made.
    dir_ = root_ / "x" / "y" / "talvo-update";
    EXPECT_EQ(begin("a.deb"), (dir_ / "a.deb").string());

    // A symbolic link where the directory should be, even to our own directory.
    fs::create_directory(root_ / "elsewhere");
    dir_ = root_ / "linked" / "talvo-update";
    fs::create_directory(root_ / "linked");
    fs::create_directory_symlink(root_ / "elsewhere", dir_);
    EXPECT_EQ(begin("a.deb"), "error: download directory is not safe: " + dir_.string());
    // Refusing the link is not enough by itself: nothing may have been created through it
    // beforehand.
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "a.deb"));

    // A plain file there.
    dir_ = root_ / "file" / "talvo-update";
    fs::create_directory(root_ / "file");
    { std::ofstream(dir_) << "x"; }
    EXPECT_EQ(begin("a.deb"), "error: download directory is not safe: " + dir_.string());

    // Our own directory with a wide mode is narrowed.
    dir_ = root_ / "wide" / "talvo-update";
    fs::create_directories(dir_);
    // This directory belongs to the current user, so its 0777 is corrected to 0700 instead of
    // being refused. One owned by someone else is refused.
    fs::permissions(dir_, fs::perms::all);
    EXPECT_EQ(begin("a.deb"), (dir_ / "a.deb").string());
    EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);

    // A link in place of the file is replaced, not followed.
    { std::ofstream(root_ / "victim") << "keep"; }
    fs::create_symlink(root_ / "victim", dir_ / "b.deb");
    EXPECT_EQ(begin("b.deb"), (dir_ / "b.deb").string());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "b.deb")));
    EXPECT_EQ(read(root_ / "victim"), "keep");
}

// What a directory left open to others (0777 by an older build or a sibling)
// may hold at the installer's name: each must end up as a fresh file of ours
// that nobody else can reach, with the old thing's content untouched.
TEST_F(UpdaterCore, BeginReplacesWhateverStandsAtTheName) {
    // `plant` puts the old file at `at` and may use `elsewhere` for a second name. Giving a file
    // to another user needs root, so that case is marked and passed over otherwise.
    struct Case {
        const char* what;
        bool needs_root;
        void (*plant)(const fs::path& at, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a file with a second hard link", false,
         [](const fs::path& at, const fs::path& elsewhere) {
             { std::ofstream(elsewhere) << "theirs"; }
             fs::create_hard_link(elsewhere, at);
         }},
        {"another user's file", true,
         [](const fs::path& at, const fs::path&) {
             { std::ofstream(at) << "theirs"; }
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) {
            std::cout << "skipped without root: " << c.what << "\n";
            // Moving on to the next case keeps the others running; GTEST_SKIP would leave the
            // whole test.
            continue;
        }
        // Each case starts from an empty tree, so no file or link of the case before is left at
        // either name. The directory is opened to 0777 again because begin narrows it.
        fs::remove_all(root_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::all);
        const fs::path at = dir_ / "a.deb", elsewhere = root_ / "elsewhere";
        c.plant(at, elsewhere);
        struct stat before {};
        // lstat describes the name itself; stat would follow a link and describe its target.
        ASSERT_EQ(::lstat(at.c_str(), &before), 0);

        ASSERT_EQ(begin("a.deb"), at.string());
        ASSERT_TRUE(chunk("QUJD"));
        struct stat after {};
        ASSERT_EQ(::lstat(at.c_str(), &after), 0);
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(after.st_uid, ::geteuid());
        EXPECT_EQ(read(at), "ABC");
        if (fs::exists(elsewhere)) {  // the old inode is still alive, so its number is not reused
            EXPECT_NE(after.st_ino, before.st_ino);
            EXPECT_EQ(read(elsewhere), "theirs");
            EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
        }
        // The fresh file also passes install's own checks on ownership and links.
        EXPECT_TRUE(install());
    }
}

// Someone who can reach the file after the last chunk could rewrite it
// before it runs: install refuses it.
TEST_F(UpdaterCore, InstallRefusesAFileOthersCanReach) {
    struct Case {
        const char* what;
        bool needs_root;
        void (*reach)(const fs::path& file, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a hard link added", false,
         [](const fs::path& file, const fs::path& elsewhere) { fs::create_hard_link(file, elsewhere); }},
        {"given to another user", true,
         [](const fs::path& file, const fs::path&) { ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) {
            std::cout << "skipped without root: " << c.what << "\n";
            continue;
        }
        // Making a hard link fails if the name is taken, so the one from an earlier case must go
        // first. In the first round there is nothing to remove, which is not an error.
        fs::remove(root_ / "elsewhere");
        ASSERT_EQ(begin("a.AppImage"), (dir_ / "a.AppImage").string());
        ASSERT_TRUE(chunk("QUJD"));
        c.reach(dir_ / "a.AppImage", root_ / "elsewhere");
        auto installed = install();
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), "incomplete download");
        EXPECT_TRUE(launched_.empty());
        // An AppImage is used because install would make it executable. The missing execute bit
        // shows that the refusal comes before the mode is changed.
        EXPECT_EQ(fs::status(dir_ / "a.AppImage").permissions() & fs::perms::owner_exec, fs::perms::none);
    }
}

TEST_F(UpdaterCore, DownloadDirectoryOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::all);
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(begin("a.deb"), "error: download directory is not safe: " + dir_.string());
    EXPECT_FALSE(fs::exists(dir_ / "a.deb"));
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    // The owner is checked before the mode is narrowed, so a refused directory keeps its 0777. As
    // root the change would have worked, which makes this a real check.
    EXPECT_EQ(st.st_mode & 0777, 0777u);  // not touched
}

TEST_F(UpdaterCore, DownloadDirectoryFollowsTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because setenv and unsetenv below may invalidate the pointer from getenv.
    std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", root_.c_str(), 1);
    EXPECT_EQ(shell::download_dir_from_env(), root_ / "talvo-update");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(shell::download_dir_from_env(), fs::path("/tmp/talvo-update"));
    if (saved) ::setenv("TMPDIR", keep.c_str(), 1);
}

// An unset, empty or relative TMPDIR falls back to /tmp, and "~/tmp" counts as relative because
// only a shell expands the tilde. A trailing slash does not double up: "/var/tmp/" gives
// "/var/tmp/talvo-update".
TEST_F(UpdaterCore, OnlyAnAbsoluteTmpdirIsTheBaseOfDownloads) {
    struct Case {
        std::optional<std::string> tmpdir;
        fs::path expected;
    };
    const Case cases[] = {
        {std::nullopt, "/tmp/talvo-update"},
        {"", "/tmp/talvo-update"},  // a relative path would be run against the working directory
        {"tmp", "/tmp/talvo-update"},
        {"./x", "/tmp/talvo-update"},
        {"~/tmp", "/tmp/talvo-update"},
        {"/var/tmp", "/var/tmp/talvo-update"},
        {"/var/tmp/", "/var/tmp/talvo-update"},
        {"/", "/talvo-update"},
    };
    for (const auto& c : cases) {
        // The variable comes from a fake environment passed in as a reader, so the process's own
        // TMPDIR does not affect these cases.
        shell::testing::FakeEnv env;
        if (c.tmpdir) env = shell::testing::FakeEnv{{"TMPDIR", *c.tmpdir}};
        EXPECT_EQ(shell::download_dir_from_env(env.reader()), c.expected) << "TMPDIR: " << c.tmpdir.value_or("(unset)");
    }
}

TEST_F(UpdaterCore, ATmpdirThatIsAFileAnswersNotADirectory) {
    { std::ofstream(root_ / "plain") << "x"; }
    // The file is tried as the direct parent and one level further up. Both must give the system's
    // own text, not the "not safe" message, and leave the file as it was.
    for (const fs::path& tmpdir : {root_ / "plain", root_ / "plain" / "deeper"}) {
        dir_ = tmpdir / "talvo-update";
        EXPECT_EQ(begin("a.deb"), "error: Not a directory") << tmpdir;
    }
    EXPECT_EQ(read(root_ / "plain"), "x");
}

TEST_F(UpdaterCore, AHolderThatThrowsPoisonsTheSlotForGood) {
    begin("a.deb");
    // The exception leaves the block while the guard is still held, so the guard is destroyed
    // during unwinding. That marks the slot, since its data may be half changed, like the received
    // count of 99.
    EXPECT_THROW(
        {
            auto guard = slot_.lock();
            if (guard) (*guard)->received = 99;
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);

    // The slot has no way back: lock keeps returning nothing, and begin cannot replace the
    // download either.
    EXPECT_FALSE(slot_.lock());
    EXPECT_EQ(begin("b.deb"), "error: state poisoned");
    EXPECT_TRUE(fs::exists(dir_ / "b.deb"));  // the file step came before the lock
    EXPECT_EQ(chunk("QUJD").error(), "state poisoned");
    EXPECT_EQ(chunk("-").error(), "bad base64");  // decoding still comes first
    EXPECT_EQ(install().error(), "state poisoned");
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(launched_.empty());
}

// The guard here is taken when an exception is already in flight and is released without a new
// one. Asking only whether some exception is active would poison the slot wrongly; what counts is
// whether one began while the guard was held.
TEST_F(UpdaterCore, AGuardTakenWhileUnwindingOnlyPoisonsForItsOwnException) {
    struct TakesTheSlotInDestructor {
        UpdateSlot& slot;
        ~TakesTheSlotInDestructor() {
            auto guard = slot.lock();  // taken and released during unwinding, cleanly
        }
    };
    EXPECT_THROW(
        {
            TakesTheSlotInDestructor t{slot_};
            throw std::runtime_error("unrelated");
        },
        std::runtime_error);
    // The slot can still be locked, so the unrelated exception left no mark on it.
    EXPECT_TRUE(slot_.lock());
}

}  // namespace
