// What a save keeps and what reading refuses: extended attributes and ACLs, an owner that a new
// file could not be given, special files, files too large to edit, and saves killed part-way.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "native/files/file_identity.hpp"
#include "native/files/read_save.hpp"
#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr uid_t kNobody = 65534;

class SaveSafetyTest : public TempFolderTest {};

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::optional<std::string> attribute(const std::string& path, const std::string& name) {
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

std::string outcome(const Result<Nothing>& result) { return result ? "ok" : result.error(); }

bool become_nobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// A POSIX access ACL in the kernel's extended-attribute form: the owner, one named user, the
// owning group, the mask and others.
std::string access_acl(uid_t named_user) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
    const Entry list[] = {{0x01, 6, kUndefined},
                          {0x02, 6, named_user},
                          {0x04, 4, kUndefined},
                          {0x10, 6, kUndefined},
                          {0x20, 4, kUndefined}};
    std::string bytes(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(bytes.data(), &version, 4);
    for (const Entry& e : list) {
        char raw[8];
        std::memcpy(raw, &e.tag, 2);
        std::memcpy(raw + 2, &e.perm, 2);
        std::memcpy(raw + 4, &e.id, 4);
        bytes.append(raw, 8);
    }
    return bytes;
}

TEST_F(SaveSafetyTest, ExtendedAttributesAndAclSurviveASave) {
    const std::string path = at("doc.md");
    write_file(path, "old");
    if (::setxattr(path.c_str(), "user.origin", "camera 7", 8, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes on " << dir_ << ": " << std::strerror(errno);
    }
    const std::string acl = access_acl(kNobody);
    const bool with_acl =
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const auto before = stat_of(path);

    ASSERT_EQ(outcome(save_file(path, "new")), "ok");

    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(attribute(path, "user.origin"), "camera 7");
    if (with_acl) {
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
        EXPECT_EQ(stat_of(path).st_mode, before.st_mode);
    } else {
        std::cout << "[ SKIPPED  ] ACL part: " << dir_ << " does not take POSIX ACLs\n";
    }
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"doc.md"});
}

// A folder's default ACL is given to every new file in it, so also to a save's replacement; a
// file that had no ACL must not gain one by being saved.
TEST_F(SaveSafetyTest, ASaveAddsNoAclTheFileDidNotHave) {
    const std::string folder = at("shared");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string acl = access_acl(kNobody);
    if (::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no POSIX ACLs on " << dir_ << ": " << std::strerror(errno);
    }
    const std::string path = folder + "/doc.md";
    write_file(path, "old");
    ASSERT_EQ(::removexattr(path.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    ASSERT_EQ(outcome(save_file(path, "new")), "ok");
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0640U);
}

// A file in a folder anyone may write to, saved by an ordinary user who may rewrite it but cannot
// give a new file its owner or group: the save rewrites it in place, so owner, group, inode and
// attributes stay.
TEST_F(SaveSafetyTest, OwnerOrGroupThatCannotBeGivenToANewFileIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting up another user's file needs root";
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const struct {
        const char* who;
        uid_t owner;
        gid_t group;
    } cases[] = {
        {"owned by root", 0, 0},
        {"owned by the saver, group root", kNobody, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        const std::string path = at("doc" + std::to_string(index++) + ".md");
        write_file(path, "old content, longer than the new");
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        const bool with_attribute = ::setxattr(path.c_str(), "user.tag", "kept", 4, 0) == 0;
        const auto before = stat_of(path);

        const auto answer = run_in_child(
            [&]() -> std::optional<std::string> {
                if (!become_nobody()) return std::nullopt;
                return outcome(save_file(path, "new"));
            },
            20);
        ASSERT_TRUE(answer.has_value()) << "the child could not become nobody";
        EXPECT_EQ(*answer, "ok");

        const auto after = stat_of(path);
        EXPECT_EQ(read_file(path), "new");
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (with_attribute) {
            EXPECT_EQ(attribute(path, "user.tag"), "kept");
        }
    }
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"doc0.md", "doc1.md"}));
}

TEST_F(SaveSafetyTest, SpecialFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("pipe", at("link to pipe").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", at("link to null").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = at("sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    for (const std::string name : {"pipe", "link to pipe", "link to null", "sock"}) {
        SCOPED_TRACE(name);
        const std::string path = at(name);
        // No reader or writer ever comes: a call that waits for one is killed by the alarm.
        const auto answer = run_in_child(
            [&]() -> std::optional<std::string> {
                const auto read = open_file(path);
                return (read ? std::string("ok") : read.error()) + "|" +
                       outcome(save_file(path, "text"));
            },
            10);
        ASSERT_TRUE(answer.has_value()) << "open_file or save_file blocked or crashed";
        EXPECT_EQ(*answer, "Cannot read " + path + ": not a regular file|Cannot save " + path +
                               ": not a regular file");
    }
    ::close(sock);
    EXPECT_EQ(entries(dir_),
              (std::vector<std::string>{"link to null", "link to pipe", "pipe", "sock"}));
}

TEST_F(SaveSafetyTest, FileLargerThanTheLimitIsRefusedBeforeReading) {
    const std::string big = at("big.md");
    { std::ofstream out(big); }
    // Sparse: the size is what counts, and reading it whole would take the time.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxOpenSize) + 1), 0);
    const auto refused = open_file(big);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot read " + big +
                                   ": the file is 65 MB, larger than the 64 MB this editor opens");

    // Twenty megabytes of text open whole.
    const std::string large = at("large.md");
    const std::string line = "A line of a long document, with some *emphasis*.\n";
    std::string text;
    while (text.size() < 20'000'000) text += line;
    write_file(large, text);
    const auto opened = open_file(large);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened.value().size(), text.size());
}

TEST_F(SaveSafetyTest, FileIdentityChangesWithEveryWrite) {
    const std::string path = at("doc.md");
    EXPECT_EQ(file_identity(path), std::nullopt);
    write_file(path, "one");
    const auto first = file_identity(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(file_identity(path), first);
    ASSERT_EQ(outcome(save_file(path, "two")), "ok");  // same size, new file
    const auto second = file_identity(path);
    EXPECT_NE(second, first);
    // Rewritten in place with the same size: the modification time tells.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write_file(path, "six");
    EXPECT_NE(file_identity(path), second);
}

// Saves killed by SIGKILL at a random moment (the time of one save measured first) leave either
// the old or the new content whole, and at most the one temporary file of the killed save.
TEST_F(SaveSafetyTest, SavesKilledAtRandomMomentsLeaveOldOrNewContentWhole) {
    const std::string path = at("doc.md");
    const std::string old_content(256 * 1024, 'o');
    const std::string new_content = "# New\n" + std::string(300 * 1024, 'n');
    write_file(path, old_content);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(outcome(save_file(path, old_content)), "ok");
    const auto one_save = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
    std::mt19937 random(7);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1000, one_save * 3 / 2 + 2000));

    int old_seen = 0;
    int new_seen = 0;
    int strays = 0;
    for (int run = 0; run < 200; ++run) {
        write_file(path, old_content);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::_exit(save_file(path, new_content) ? 0 : 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        const std::string content = read_file(path);
        ASSERT_TRUE(content == old_content || content == new_content)
            << "run " << run << ": " << content.size() << " bytes of neither";
        (content == new_content ? new_seen : old_seen) += 1;
        auto names = entries(dir_);
        ASSERT_LE(names.size(), 2U) << "run " << run;
        for (const auto& name : names) {
            if (name == "doc.md") continue;
            EXPECT_TRUE(name.starts_with(".doc.md.")) << name;
            ++strays;
            fs::remove(at(name));
        }
    }
    std::cout << "[ INFO     ] one save " << one_save << " us; after kills: old " << old_seen
              << ", new " << new_seen << ", stray temporary files " << strays << "\n";
}

}  // namespace
}  // namespace veltrin
