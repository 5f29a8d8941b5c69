#include "client/files/file_send_ports.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tarvo::client {
namespace {

namespace fs = std::filesystem;

class FileSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tarvo-filesend-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path file_of(const std::string& name, std::size_t size) {
        const fs::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 % 251));
        return path;
    }

    // The chunk sizes between FileStart and FileEnd, checking the id and the bytes on the way.
    std::vector<std::size_t> chunk_sizes(std::size_t file_size) const {
        std::vector<std::size_t> sizes;
        std::size_t offset = 0;
        const auto id = std::get<ClientMsg::FileStart>(sent.front().value).id;
        for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
            const auto& chunk = std::get<ClientMsg::FileChunk>(sent[i].value);
            EXPECT_EQ(chunk.id, id);
            for (std::size_t b = 0; b < chunk.data.size(); ++b) {
                if (chunk.data[b] != static_cast<std::uint8_t>((offset + b) * 7 % 251)) {
                    ADD_FAILURE() << "byte " << offset + b << " differs";
                    return sizes;
                }
            }
            offset += chunk.data.size();
            sizes.push_back(chunk.data.size());
        }
        EXPECT_EQ(offset, file_size);
        EXPECT_EQ(std::get<ClientMsg::FileEnd>(sent.back().value).id, id);
        return sizes;
    }

    fs::path folder;
    std::vector<ClientMsg> sent;
    std::vector<std::string> statuses;
    std::size_t room = SIZE_MAX;  // messages that can still be queued
    FileSendPorts ports{[this](const ClientMsg& msg) {
                            if (room == 0) return false;
                            --room;
                            sent.push_back(msg);
                            return true;
                        },
                        [this](std::string text) { statuses.push_back(std::move(text)); },
                        {}};
};

TEST_F(FileSenderTest, FilesGoInChunksOfAtMost262144Bytes) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {262'144, {262'144}},
        {262'145, {262'144, 1}},
        {600'000, {262'144, 262'144, 75'712}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        sent.clear();
        statuses.clear();
        const fs::path path = file_of("relat\xC3\xB3rio.pdf", c.size);

        send_file_and_report(ports, path);

        ASSERT_GE(sent.size(), 2u);
        const auto& start = std::get<ClientMsg::FileStart>(sent.front().value);
        EXPECT_EQ(start.name, "relat\xC3\xB3rio.pdf");
        EXPECT_EQ(start.size, c.size);
        EXPECT_EQ(chunk_sizes(c.size), c.chunks);
        EXPECT_EQ(statuses, (std::vector<std::string>{"Enviando arquivo: relat\xC3\xB3rio.pdf",
                                                      "Arquivo enviado ao t\xC3\xA9"
                                                      "cnico: relat\xC3\xB3rio.pdf"}));
    }
}

TEST_F(FileSenderTest, EachTransferHasItsOwnId) {
    const fs::path path = file_of("a.txt", 10);
    send_file_and_report(ports, path);
    send_file_and_report(ports, path);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_NE(std::get<ClientMsg::FileStart>(sent[0].value).id,
              std::get<ClientMsg::FileStart>(sent[3].value).id);
}

TEST_F(FileSenderTest, ALostConnectionStopsTheTransferWithoutFileEnd) {
    struct Case {
        const char* name;
        std::size_t room;
        std::size_t sent;
    };
    const Case cases[] = {
        {"at FileStart", 0, 0},
        {"at the second chunk", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        statuses.clear();
        room = c.room;
        const fs::path path = file_of("grande.bin", 600'000);

        const auto result = send_file_via(ports, path, "grande.bin");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().description, no_connection_error().description);
        EXPECT_EQ(sent.size(), c.sent);
        for (const auto& msg : sent) EXPECT_FALSE(std::holds_alternative<ClientMsg::FileEnd>(msg.value));

        send_file_and_report(ports, path);
        EXPECT_EQ(statuses.back(), "Falha ao enviar: grande.bin");
    }
}

TEST_F(FileSenderTest, WhatCannotBeOpenedFailsWithoutAMessage) {
    const fs::path missing = folder / "sumiu.txt";
    send_file_and_report(ports, missing);
    send_file_and_report(ports, folder / "pasta" / "");
    send_file_and_report(ports, folder);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Falha ao enviar: sumiu.txt", "Falha ao enviar: arquivo",
                                                  "Falha ao enviar: " + folder.filename().string()}));
}

TEST_F(FileSenderTest, AReadErrorAfterFileStartEndsTheTransferWithoutFileEnd) {
    // Reading this process's memory at offset 0 fails: nothing is mapped there.
    send_file_and_report(ports, "/proc/self/mem");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ClientMsg::FileStart>(sent[0].value));
    EXPECT_EQ(statuses.back(), "Falha ao enviar: mem");
}

TEST_F(FileSenderTest, NamesThatAreNotUtf8AreSentWithReplacementCharacters) {
    const fs::path path = file_of("relat\xF3rio.txt", 3);
    send_file_and_report(ports, path);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::get<ClientMsg::FileStart>(sent.front().value).name, "relat\xEF\xBF\xBDrio.txt");
}

}  // namespace
}  // namespace tarvo::client
