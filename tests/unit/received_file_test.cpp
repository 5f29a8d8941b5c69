#include "received_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tmpfs_mount.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class ReceivedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tarvo-received-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(folder());
    }
    void TearDown() override {
        mount_.reset();
        fs::remove_all(root_);
    }

    fs::path folder() const { return root_ / "recebidos"; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string content(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path root_;
    std::unique_ptr<test::TmpfsMount> mount_;
    NameNumbering names_;
};

TEST_F(ReceivedFileTest, AFileGetsItsNameOnlyWhenItEnds) {
    auto file = ReceivedFile::begin(folder(), "../contrato.pdf");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "contrato.pdf");
    ASSERT_TRUE(file->append(bytes_of("parte 1, ")));
    ASSERT_TRUE(file->append(bytes_of("parte 2")));
    // While it travels, only a hidden temporary file is in the folder.
    const auto during = entries();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].front(), '.');
    EXPECT_EQ(file->temporary_path().parent_path(), folder());

    EXPECT_EQ(file->finish(names_), folder() / "contrato.pdf");
    EXPECT_EQ(entries(), std::vector<std::string>{"contrato.pdf"});
    EXPECT_EQ(content(folder() / "contrato.pdf"), "parte 1, parte 2");
}

TEST_F(ReceivedFileTest, AnUnfinishedFileLeavesNothingBehind) {
    {
        auto file = ReceivedFile::begin(folder(), "setup.exe");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->append(bytes_of(std::string(100'000, 'x'))));
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(ReceivedFileTest, TheFinalNameNeverReplacesAFileThatAppearedMeanwhile) {
    auto file = ReceivedFile::begin(folder(), "a.txt");
    ASSERT_TRUE(file && file->append(bytes_of("novo")));
    std::ofstream(folder() / "a.txt") << "antigo";
    fs::create_symlink(root_ / "fora.txt", folder() / "a (1).txt");
    EXPECT_EQ(file->finish(names_), folder() / "a (2).txt");
    EXPECT_EQ(content(folder() / "a.txt"), "antigo");
    EXPECT_EQ(content(folder() / "a (2).txt"), "novo");
    EXPECT_FALSE(fs::exists(root_ / "fora.txt"));
}

// The free space that the file system reports, as a test sets it.
struct FakeSpace {
    std::optional<std::uint64_t> free;
    ReceiveDisk disk() {
        ReceiveDisk disk = real_receive_disk();
        disk.free_bytes = [this](const fs::path&) { return free; };
        return disk;
    }
};

TEST_F(ReceivedFileTest, AChunkThatWouldEatIntoTheMarginFailsTheTransfer) {
    struct Case {
        std::optional<std::uint64_t> free;
        std::size_t chunk;
        bool written;
    };
    const std::vector<Case> cases = {
        {kReceiveFreeSpaceMargin + 10, 10, true},
        {kReceiveFreeSpaceMargin + 10, 11, false},
        {kReceiveFreeSpaceMargin - 1, 1, false},
        {0, 1, false},
        {std::nullopt, 10, true},  // unknown: the write itself tells
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        FakeSpace space{c.free};
        auto file = ReceivedFile::begin(folder(), "grande.iso", space.disk());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->append(bytes_of(std::string(c.chunk, 'x'))), c.written);
        if (c.written) continue;
        EXPECT_EQ(file->failure(), ReceiveFailure::NoSpace);
        EXPECT_TRUE(entries().empty());  // its space is given back at once
        space.free = kReceiveFreeSpaceMargin * 2;
        EXPECT_FALSE(file->append(bytes_of("y")));  // a failed transfer stays failed
        EXPECT_EQ(file->finish(names_), std::nullopt);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(ReceivedFileTest, AWriteErrorOnAFullFileSystemFailsTheTransfer) {
    std::string why;
    mount_ = test::TmpfsMount::mount(folder(), 1 << 20, why);
    if (!mount_) GTEST_SKIP() << test::kTmpfsRefused << why;
    FakeSpace space{std::nullopt};  // no margin: the file system's own refusal is what is tested
    auto file = ReceivedFile::begin(folder(), "contrato.pdf", space.disk());
    ASSERT_TRUE(file);
    const std::string chunk(262'144, 'c');
    int written = 0;
    while (written < 8 && file->append(bytes_of(chunk))) ++written;
    EXPECT_LE(written, 4);  // 1 MiB holds four chunks at most
    EXPECT_EQ(file->failure(), ReceiveFailure::WriteError);
    EXPECT_EQ(file->finish(names_), std::nullopt);
    EXPECT_TRUE(entries().empty());

    // The space came back: the next file is stored whole.
    auto next = ReceivedFile::begin(folder(), "contrato.pdf", space.disk());
    ASSERT_TRUE(next && next->append(bytes_of(chunk)));
    EXPECT_EQ(next->finish(names_), folder() / "contrato.pdf");
    EXPECT_EQ(fs::file_size(folder() / "contrato.pdf"), chunk.size());
}

TEST_F(ReceivedFileTest, TheRealMarginRefusesAFileOnANearlyFullFileSystem) {
    std::string why;
    mount_ = test::TmpfsMount::mount(folder(), 8 << 20, why);
    if (!mount_) GTEST_SKIP() << test::kTmpfsRefused << why;
    auto file = ReceivedFile::begin(folder(), "pequeno.txt");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->append(bytes_of("x")));
    EXPECT_EQ(file->failure(), ReceiveFailure::NoSpace);
    EXPECT_TRUE(entries().empty());
}

// Counts the names tried, through the move that takes them.
struct CountingDisk {
    int probes = 0;
    ReceiveDisk disk() {
        ReceiveDisk disk = real_receive_disk();
        auto real_move = disk.move;
        disk.move = [this, real_move](const fs::path& from, const fs::path& to) {
            ++probes;
            return real_move(from, to);
        };
        return disk;
    }
};

TEST_F(ReceivedFileTest, ManyFilesOfOneNameDoNotProbeEveryEarlierNumber) {
    constexpr int kFiles = 3'000;
    CountingDisk counting;
    for (int i = 0; i < kFiles; ++i) {
        auto file = ReceivedFile::begin(folder(), "foto.jpg", counting.disk());
        ASSERT_TRUE(file);
        ASSERT_EQ(file->finish(names_), folder() / numbered_name("foto.jpg", i)) << i;
    }
    // The plain name and the next number: probing from 1 would have cost about 4.5 million.
    EXPECT_LE(counting.probes, 2 * kFiles);

    // A name freed below the run is not handed out again soon, and a name taken by someone else
    // meanwhile is skipped; nothing is overwritten.
    fs::remove(folder() / "foto (5).jpg");
    std::ofstream(folder() / numbered_name("foto.jpg", kFiles)) << "outro";
    auto file = ReceivedFile::begin(folder(), "foto.jpg", counting.disk());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->finish(names_), folder() / numbered_name("foto.jpg", kFiles + 1));
    EXPECT_EQ(content(folder() / numbered_name("foto.jpg", kFiles)), "outro");
}

TEST_F(ReceivedFileTest, WhenTheRunReachesTheLastNumberTheFreeNamesBelowAreUsed) {
    auto taken = [this](int n) { std::ofstream(folder() / numbered_name("f.txt", n)) << "x"; };
    for (int n = 0; n <= 9'999; ++n) taken(n);
    fs::remove(folder() / numbered_name("f.txt", 9'999));
    auto last = ReceivedFile::begin(folder(), "f.txt");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->finish(names_), folder() / "f (9999).txt");
    fs::remove(folder() / "f (3).txt");
    auto next = ReceivedFile::begin(folder(), "f.txt");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->finish(names_), folder() / "f (3).txt");
    auto none = ReceivedFile::begin(folder(), "f.txt");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->finish(names_), std::nullopt);
    EXPECT_EQ(none->failure(), ReceiveFailure::NoFreeName);
}

// A writer killed mid-transfer (a child process here) leaves its hidden file behind; the next start
// removes it, but neither a file that a live writer holds nor anything named otherwise.
TEST_F(ReceivedFileTest, StartingRemovesOnlyTheTemporaryFilesThatNoWriterHolds) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        auto file = ReceivedFile::begin(folder(), "cortado.bin");
        const bool written = file && file->append(bytes_of("metade"));
        const char done = written ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ASSERT_EQ(done, 'y');
    ASSERT_EQ(entries().size(), 1u);
    const std::string stale = entries().front();

    auto live = ReceivedFile::begin(folder(), "em andamento.bin");
    ASSERT_TRUE(live);
    const std::vector<std::string> others = {".tarvo-recebendo-0123", ".tarvo-recebendo-0123456789ABCDEF",
                                             "tarvo-recebendo-0123456789abcdef", "relatorio.pdf"};
    for (const std::string& name : others) std::ofstream(folder() / name) << "x";
    fs::create_directory(folder() / ".tarvo-recebendo-00000000000000ff");

    remove_stale_temporary_files(folder());
    std::vector<std::string> expected = others;
    expected.push_back(".tarvo-recebendo-00000000000000ff");
    expected.push_back(live->temporary_path().filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected) << "the stale " << stale << " should be gone, nothing else";
    ASSERT_TRUE(live->append(bytes_of("resto")));
    EXPECT_TRUE(live->finish(names_));
}

}  // namespace
}  // namespace tarvo
