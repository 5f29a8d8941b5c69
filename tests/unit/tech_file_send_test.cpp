// Sending files to the client in session: the transfer's messages, the log lines, a closed queue.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <fstream>
#include <thread>

#include "codec.hpp"
#include "support/wait.hpp"
#include "tech/client_queue.hpp"
#include "tech/tech_file_send.hpp"

namespace tarvo::tech {
namespace {

namespace fs = std::filesystem;

class FileSend : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarvo_file_send_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        runner = std::thread([this] { io.run(); });
    }
    void TearDown() override {
        work.reset();
        io.stop();
        runner.join();
        fs::remove_all(dir);
    }

    fs::path write(const std::string& name, std::size_t size) {
        const fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i % 251));
        return path;
    }

    std::vector<TechMsg> drain() {
        std::vector<TechMsg> out;
        while (auto bytes = queue.receiver->try_receive()) {
            auto msg = decode_tech_msg(*bytes);
            EXPECT_TRUE(msg.ok());
            if (msg.ok()) out.push_back(std::move(*msg));
        }
        return out;
    }

    std::deque<std::string> log() {
        std::scoped_lock lock(state->mutex);
        return state->log_lines;
    }

    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread runner;
    ClientQueue queue = make_client_queue(io.get_executor());
    TechStatePtr state = std::make_shared<TechState>();
    fs::path dir;
};

TEST_F(FileSend, ChunksOfAtMost262144BytesBetweenStartAndEnd) {
    const fs::path big = write("grande.bin", kFileChunkSize + 1);
    const fs::path empty = write("vazio.txt", 0);
    tech_file_send_thread({big, empty}, state, queue.sender);
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 6u);
    const auto& start = std::get<TechMsg::FileStart>(messages[0].value);
    EXPECT_EQ(start.name, "grande.bin");
    EXPECT_EQ(start.size, kFileChunkSize + 1);
    const auto& first = std::get<TechMsg::FileChunk>(messages[1].value);
    const auto& second = std::get<TechMsg::FileChunk>(messages[2].value);
    EXPECT_EQ(first.id, start.id);
    EXPECT_EQ(first.data.size(), kFileChunkSize);
    EXPECT_EQ(second.data.size(), 1u);
    EXPECT_EQ(second.data[0], static_cast<std::uint8_t>(kFileChunkSize % 251));
    EXPECT_EQ(std::get<TechMsg::FileEnd>(messages[3].value).id, start.id);

    const auto& empty_start = std::get<TechMsg::FileStart>(messages[4].value);
    EXPECT_EQ(empty_start.size, 0u);
    EXPECT_NE(empty_start.id, start.id);
    EXPECT_EQ(std::get<TechMsg::FileEnd>(messages[5].value).id, empty_start.id);
    EXPECT_EQ(log(), (std::deque<std::string>{"Enviando grande.bin...", "Arquivo enviado: grande.bin",
                                              "Enviando vazio.txt...", "Arquivo enviado: vazio.txt"}));
}

TEST_F(FileSend, UnopenablePathsAndFoldersAreLoggedAndSkipped) {
    const fs::path a = write("a.txt", 3);
    const fs::path folder = dir / "pasta";
    fs::create_directories(folder);
    const fs::path c = write("c.txt", 1);
    tech_file_send_thread({a, dir / "sumiu.txt", folder, c}, state, queue.sender);
    EXPECT_EQ(log(), (std::deque<std::string>{
                         "Enviando a.txt...", "Arquivo enviado: a.txt", "Não foi possível abrir sumiu.txt",
                         "Não foi possível abrir pasta", "Enviando c.txt...", "Arquivo enviado: c.txt"}));
    EXPECT_EQ(drain().size(), 6u);
}

TEST_F(FileSend, ClosedQueueEndsTheSenderSilently) {
    const fs::path a = write("a.txt", 3);
    queue.receiver.reset();
    tech_file_send_thread({a, a}, state, queue.sender);
    EXPECT_TRUE(log().empty());
}

TEST_F(FileSend, QueueClosingMidFileFailsItAndStopsBeforeTheNext) {
    // A queue of one place: the sender blocks on the first chunk until the receiver goes away.
    ClientQueue tiny = make_client_queue(io.get_executor(), 1);
    const fs::path a = write("a.bin", 10);
    const fs::path b = write("b.bin", 10);
    std::thread sender(tech_file_send_thread, std::vector<fs::path>{a, b}, state, tiny.sender);
    for (int i = 0; i < 500 && log().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Nothing tells from outside that the sender now waits for room: the pause makes it likely;
    // a close just before that fails the same file the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tiny.receiver.reset();
    sender.join();
    EXPECT_EQ(log(), (std::deque<std::string>{"Enviando a.bin...", "Falha ao enviar a.bin"}));
}

TEST_F(FileSend, WithoutASessionNothingStarts) {
    const fs::path a = write("a.txt", 3);
    start_file_send(state, {a});
    // Watched for a while, cut short by a line.
    EXPECT_FALSE(test::wait_until([&] { return !log().empty(); }, std::chrono::milliseconds(100),
                                  std::chrono::milliseconds(5)));
    EXPECT_TRUE(drain().empty());
}

TEST(FileSendName, LastComponentOrArquivo) {
    EXPECT_EQ(file_send_name("/home/ana/relatório final.pdf"), "relatório final.pdf");
    EXPECT_EQ(file_send_name("/home/ana/"), "arquivo");
    EXPECT_EQ(file_send_name("/"), "arquivo");
    EXPECT_EQ(file_send_name("/tmp/.."), "arquivo");
    EXPECT_EQ(file_send_name(std::string("/tmp/a\xff") + "b"),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace tarvo::tech
