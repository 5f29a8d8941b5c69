/*
 * Checks how a stored consent is judged, worded and saved. The file rules are tested on plain
 * strings with a fixed clock through evaluate_consent, which makes the limits exact to the second.
 * The ConsentFile tests then go through the disk and the real clock, so they allow for a little
 * elapsed time. They find their folder through environment variables that the fixture sets before
 * each test.
 */
#include "client/session/consent.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/test_folders.hpp"
#include "utf8.hpp"

namespace tarvo::client {
namespace {

constexpr std::string_view kUrl = "wss://relay.example/ws";
constexpr std::uint64_t kNow = 1'700'000'000;

// An expected value of {} is a default ConsentCheck, the result for a file that gives no consent.
struct ConsentCase {
    const char* label;
    std::string file;
    std::uint64_t now;
    ConsentCheck expected;
};

class EvaluateConsent : public ::testing::TestWithParam<ConsentCase> {};

// The first line must equal the URL byte for byte and the second must hold the time of saving.
// What remains is 86,400 seconds minus the age.
TEST_P(EvaluateConsent, AppliesTheFileRules) {
    const auto& c = GetParam();
    EXPECT_EQ(evaluate_consent(c.file, kUrl, c.now), c.expected) << c.label;
}

// Saved 100 seconds before kNow, so an accepted file has 86,400 - 100 = 86,300 seconds left.
const std::string kSaved = std::to_string(kNow - 100);

// The limits are tested on both sides: an age of 86,399 leaves 1 second, 86,400 leaves none and is
// refused, and a time one second ahead is refused too. 18446744073709551616 is one more than 64
// bits hold and must be rejected, not wrapped to 0. Lines after the second are ignored, yet a byte
// there that is not UTF-8 still rejects the whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluateConsent,
    ::testing::Values(
        ConsentCase{"plain", std::string(kUrl) + "\n" + kSaved + "\n", kNow, {true, 86'300}},
        ConsentCase{"crlf line ends", std::string(kUrl) + "\r\n" + kSaved + "\r\n", kNow, {true, 86'300}},
        ConsentCase{"no final line feed", std::string(kUrl) + "\n" + kSaved, kNow, {true, 86'300}},
        ConsentCase{
            "spaces around the number", std::string(kUrl) + "\n  " + kSaved + "\t \n", kNow, {true, 86'300}},
        ConsentCase{"unicode spaces around the number",
                    std::string(kUrl) + "\n\u3000" + kSaved + "\u00a0\n",
                    kNow,
                    {true, 86'300}},
        ConsentCase{
            "leading zeros and a plus", std::string(kUrl) + "\n+000" + kSaved + "\n", kNow, {true, 86'300}},
        ConsentCase{
            "later lines ignored", std::string(kUrl) + "\n" + kSaved + "\nwhatever\n", kNow, {true, 86'300}},
        ConsentCase{"saved 86,399 s ago",
                    std::string(kUrl) + "\n" + std::to_string(kNow - 86'399) + "\n",
                    kNow,
                    {true, 1}},
        ConsentCase{
            "saved just now", std::string(kUrl) + "\n" + std::to_string(kNow) + "\n", kNow, {true, 86'400}},
        ConsentCase{
            "saved 86,400 s ago", std::string(kUrl) + "\n" + std::to_string(kNow - 86'400) + "\n", kNow, {}},
        ConsentCase{
            "saved in the future", std::string(kUrl) + "\n" + std::to_string(kNow + 1) + "\n", kNow, {}},
        ConsentCase{"minus sign", std::string(kUrl) + "\n-" + kSaved + "\n", kNow, {}},
        ConsentCase{"plus alone", std::string(kUrl) + "\n+\n", kNow, {}},
        ConsentCase{"two plus signs", std::string(kUrl) + "\n++" + kSaved + "\n", kNow, {}},
        ConsentCase{"letters", std::string(kUrl) + "\n" + kSaved + "s\n", kNow, {}},
        ConsentCase{"space inside", std::string(kUrl) + "\n17 00000000\n", kNow, {}},
        ConsentCase{"above u64", std::string(kUrl) + "\n18446744073709551616\n", kNow, {}},
        ConsentCase{"u64 max is in the future", std::string(kUrl) + "\n18446744073709551615\n", kNow, {}},
        ConsentCase{"empty second line", std::string(kUrl) + "\n\n", kNow, {}},
        ConsentCase{"no second line", std::string(kUrl) + "\n", kNow, {}},
        ConsentCase{"empty file", "", kNow, {}},
        ConsentCase{"other letter case", "WSS://relay.example/ws\n" + kSaved + "\n", kNow, {}},
        ConsentCase{"trailing slash", std::string(kUrl) + "/\n" + kSaved + "\n", kNow, {}},
        ConsentCase{
            "lone carriage return stays in the line", std::string(kUrl) + "\r\r\n" + kSaved + "\n", kNow, {}},
        ConsentCase{"not utf-8", std::string(kUrl) + "\n" + kSaved + "\n\xff\n", kNow, {}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and requires them
        // to be unique, so two labels may not differ in punctuation alone. The cast matters
        // because isalnum is undefined for negative char values.
        std::string name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Seconds are dropped, never rounded up: 3,599 is 59 minutes and 59 seconds and reads 0h59, and
// the last minute reads 0h00. Hours are not padded, minutes are.
TEST(RemainingTime, WritesWholeHoursAndTwoDigitMinutes) {
    EXPECT_EQ(remaining_time_sentence(86'400), "Acesso liberado sem confirmação por mais 24h00.");
    EXPECT_EQ(remaining_time_sentence(7'260), "Acesso liberado sem confirmação por mais 2h01.");
    EXPECT_EQ(remaining_time_sentence(3'660), "Acesso liberado sem confirmação por mais 1h01.");
    EXPECT_EQ(remaining_time_sentence(3'599), "Acesso liberado sem confirmação por mais 0h59.");
    EXPECT_EQ(remaining_time_sentence(59), "Acesso liberado sem confirmação por mais 0h00.");
}

TEST(ConsentQuestion, NamesTheTechnicianInFourParagraphs) {
    EXPECT_EQ(
        consent_question("Ana"),
        "Ana quer acessar este computador para prestar suporte.\n\n"
        "Ele poderá ver sua tela, usar o mouse e o teclado.\n\n"
        "Ao permitir, novos acessos nas próximas 24 horas não pedirão confirmação. Para cancelar, clique em "
        "\"Encerrar sessão\".\n\n"
        "Permitir o acesso?");
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Advances by the length of each decoded sequence, so "é" counts once although it has two bytes.
std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8_at(text, pos).length) ++n;
    return n;
}

// Each control, separator or direction character becomes one space, so \r\n\n turns into three,
// and U+0085 into one despite its two bytes. The limit counts characters, not bytes, and includes
// the ellipsis: 65 letters become 63 plus "…".
TEST(ConsentQuestion, TheNameIsShownOnOneLineAndCut) {
    struct Case {
        const char* label;
        std::string name;
        std::string shown;
    };
    const std::string a64(64, 'a');
    const Case cases[] = {
        {"plain", "Ana Suporte", "Ana Suporte"},
        {"line breaks", "Atualização obrigatória do Windows\r\n\nAna",
         "Atualização obrigatória do Windows   Ana"},
        {"tab, NUL and C1",
         std::string("A\tB\0C\xC2\x85"
                     "D",
                     8),
         "A B C D"},
        {"separators and bidi controls", "A\u2028B\u2029C\u202ED\u2067E", "A B C D E"},
        {"exactly the length", a64, a64},
        {"one past the length", a64 + "b", std::string(63, 'a') + "…"},
        {"multi-byte cut", repeat("é", 100), repeat("é", 63) + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shown_technician_name(c.name), c.shown);
        EXPECT_EQ(shown_technician_name(c.shown), c.shown);  // showing again changes nothing
    }

    // A name of 5 MB with line breaks of its own: the question keeps its own four paragraphs.
    std::string hostile;
    while (hostile.size() < 5'000'000) hostile += "Atualização obrigatória do Windows\n\n";
    const std::string question = consent_question(hostile);
    // A bound in bytes: the size of the question must not follow the size of the name.
    EXPECT_LT(question.size(), 1000u);
    const std::string first_line = question.substr(0, question.find('\n'));
    EXPECT_TRUE(first_line.ends_with("… quer acessar este computador para prestar suporte."));
    // The shown name fills exactly kShownNameLength characters, its ellipsis among them, and the
    // rest is the fixed wording.
    EXPECT_EQ(code_points(first_line),
              kShownNameLength + code_points(" quer acessar este computador para prestar suporte."));
    // Four paragraphs have three gaps of two line feeds each. A seventh would have come from the
    // name.
    EXPECT_EQ(std::count(question.begin(), question.end(), '\n'), 6);
}

// The consent file in a home of the test's own.
class ConsentFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument replaces values already present. The variables belong to the whole
        // process, so setting them before each test also undoes what an earlier test unset.
        for (const auto& [name, value] : home_.environment()) setenv(name.c_str(), value.c_str(), 1);
    }
    // Creates the folder first, because opening a stream does not. Binary mode keeps the line ends
    // exactly as given.
    void write(const std::string& text) {
        auto path = consent_file_path();
        std::filesystem::create_directories(path->parent_path());
        std::ofstream(*path, std::ios::binary) << text;
    }
    test::TestHome home_{"consent"};
};

// Removes one variable at a time to walk through the fallbacks: XDG_DATA_HOME, then .local/share
// under HOME, then no path at all, where checking reports no consent.
TEST_F(ConsentFile, LivesInTheLocalDataFolder) {
    EXPECT_EQ(consent_file_path(), home_.local_app_data() / "Tarvo" / "consentimento.txt");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(consent_file_path(), home_.root() / ".local" / "share" / "Tarvo" / "consentimento.txt");
    unsetenv("HOME");
    EXPECT_EQ(consent_file_path(), std::nullopt);
    EXPECT_FALSE(check_consent(kUrl).valid);
    save_consent(kUrl);  // nowhere to save: nothing happens
}

TEST_F(ConsentFile, SaveWritesTheUrlAndTheTimeAndMakesConsentValid) {
    // Taken before saving, so the stored time must lie between this and a second reading
    // afterwards, however the clock ticks.
    const auto before = unix_now_secs();
    save_consent(kUrl);
    std::ifstream in(*consent_file_path(), std::ios::binary);
    std::string url, secs;
    std::getline(in, url);
    std::getline(in, secs);
    EXPECT_EQ(url, kUrl);
    EXPECT_GE(std::stoull(secs), before);
    EXPECT_LE(std::stoull(secs), unix_now_secs());

    auto check = check_consent(kUrl);
    EXPECT_TRUE(check.valid);
    // Allows two seconds to pass between saving and checking.
    EXPECT_GE(check.remaining, 86'398u);
    EXPECT_FALSE(check_consent("wss://other.example/ws").valid);
}

// The file holds a single record, so consent for the second URL ends the one for the first.
TEST_F(ConsentFile, SavingForAnotherUrlReplacesTheRecord) {
    save_consent("ws://a/");
    save_consent("ws://b/");
    EXPECT_FALSE(check_consent("ws://a/").valid);
    EXPECT_TRUE(check_consent("ws://b/").valid);
}

TEST_F(ConsentFile, WaitingTextShowsTheTimeLeft) {
    EXPECT_EQ(waiting_status_text(kUrl), "Conectado. Aguardando o técnico iniciar o atendimento.");
    EXPECT_EQ(technician_ended_text(kUrl), "Sessão encerrada pelo técnico.");
    // 1h01 and 30 s left: the half minute absorbs the seconds the test takes.
    write(fmt::format("{}\n{}\n", kUrl, unix_now_secs() - (3'600 * 22 + 58 * 60 + 30)));
    // The record is 22 h 58 min 30 s old, 82,710 seconds, which leaves 3,690. That reads 1h01
    // until fewer than 3,660 remain.
    EXPECT_EQ(waiting_status_text(kUrl),
              "Aguardando o técnico. Acesso liberado sem confirmação por mais 1h01.");
    EXPECT_EQ(technician_ended_text(kUrl),
              "Sessão encerrada pelo técnico. Acesso liberado sem confirmação por mais 1h01.");
}

}  // namespace
}  // namespace tarvo::client
