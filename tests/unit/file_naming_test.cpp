/*
 * Follows a received name until it is a file on disk. sanitize_file_name reduces it to a single
 * usable component, fit_file_name_length shortens it, and unique_target_path adds a number when
 * the name is taken. ReceivedFile joins these in a transfer that runs begin, append and finish,
 * and the final name is settled only in finish. The ReceivedFolder tests do this in a real
 * temporary folder, one level below a root where strays would show.
 */
#include "file_naming.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/random.hpp"
#include "received_file.hpp"
#include "utf8.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Each character becomes one underscore, not each byte: U+0080 takes two bytes and still gives a
// single "_".
TEST(ReplaceForbiddenChars, ReplacesWindowsReservedAndControlCharacters) {
    EXPECT_EQ(replace_forbidden_chars("a\"b*c/d:e<f>g?h\\i|j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(replace_forbidden_chars(std::string("\x00\x01\t\n\x1F\x7F", 6)), "______");
    // U+0080 and U+009F go; U+00A0, accents and characters beyond stay.
    EXPECT_EQ(replace_forbidden_chars("\xC2\x80x\xC2\x9F\xC2\xA0\xC3\xA9\xE2\x82\xAC"),
              "_x_\xC2\xA0\xC3\xA9\xE2\x82\xAC");
}

struct NameCase {
    std::string received;
    std::string expected;
};

// The last component counts, with either slash as separator, and "arquivo" stands in when nothing
// is left. A drive or a server and share is a prefix, not a name, so "\\server\share" alone gives
// "arquivo". Dots and white space are stripped from the end in any mix, so "a.txt. . " gives
// "a.txt", while a leading dot stays, as in ".bashrc". "?.." loses its dots first, and the
// remaining "?" becomes "_".
TEST(SanitizeFileName, KeepsOnlyASafeLastComponent) {
    const std::vector<NameCase> cases = {
        {"relatorio.pdf", "relatorio.pdf"},
        {"C:\\Users\\ana\\Desktop\\relatorio.pdf", "relatorio.pdf"},
        {"/home/ana/notas.txt", "notas.txt"},
        {"pasta/sub\\arquivo final.doc", "arquivo final.doc"},
        {"docs\\", "docs"},
        {"docs/.", "docs"},
        {"..\\..\\windows\\system32\\evil.dll", "evil.dll"},
        {"../../.bashrc", ".bashrc"},
        {"C:foo.txt", "foo.txt"},
        {"C:", "arquivo"},
        {"C:\\", "arquivo"},
        {"\\\\server\\share", "arquivo"},
        {"\\\\server\\share\\x.txt", "x.txt"},
        {"\\\\?\\C:\\dir\\y.txt", "y.txt"},
        {"\\\\.\\COM1", "arquivo"},
        {"/", "arquivo"},
        {"", "arquivo"},
        {".", "arquivo"},
        {"..", "arquivo"},
        {"a/..", "arquivo"},
        {"...", "arquivo"},
        {"?..", "_"},
        {"  .. ", "arquivo"},
        {"  nome.txt  ", "nome.txt"},
        {"\tnome.txt", "_nome.txt"},
        {"linha\nquebrada", "linha_quebrada"},
        {"nome .", "nome"},
        {"a.txt. . ", "a.txt"},
        {"a.txt .\u3000. ", "a.txt"},
        // Invisible and reordering characters: the name shows as what it is.
        {"fatura\u202Egnp.exe", "fatura_gnp.exe"},
        {"\u200B", "_"},
        {"a\u200Cb\u200Dc\u2060d\uFEFFe\u2066f\u2069g\u200Fh\u061Ci", "a_b_c_d_e_f_g_h_i"},
        {"linha\u2028sep.txt", "linha_sep.txt"},
        {"nome...", "nome"},
        {std::string("a\0b", 3), "a_b"},
        {"\xE3\x80\x80ideo\xE3\x80\x80", "ideo"},  // U+3000 is white space
        {"\xC2\xA0nbsp.txt", "nbsp.txt"},
        {"inv\xFF"
         "alid.txt",
         "inv\xEF\xBF\xBD"
         "alid.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(sanitize_file_name(c.received), c.expected);
    }
}

class ReceivedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number and the test name keep tests that run at the same time out of each
        // other's folders.
        root_ = fs::temp_directory_path() / ("tarvo-naming-" + std::to_string(random_u64()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(folder());
    }
    void TearDown() override { fs::remove_all(root_); }

    // Lies inside root_, so a name that climbs one level lands where HostileNamesStayInTheFolder
    // looks for it.
    fs::path folder() const { return root_ / "recebidos"; }
    // The content "x" lets a test see later that an existing file was not overwritten.
    void touch(const std::string& name) const { std::ofstream(folder() / name) << "x"; }
    // A whole transfer of `data` under `name`: the path it was stored at.
    std::optional<fs::path> receive(const std::string& name, const std::string& data = "") {
        // Gives nullopt whichever step fails. With no data given, append still runs, with zero
        // bytes, and an empty file is stored.
        auto file = ReceivedFile::begin(folder(), name);
        if (!file) return std::nullopt;
        if (!file->append({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}))
            return std::nullopt;
        return file->finish(names_);
    }

    // Shared by the transfers of one test, as finish takes it by name each time.
    NameNumbering names_;

    fs::path root_;
};

TEST_F(ReceivedFolder, NumbersBeforeTheLastExtension) {
    EXPECT_EQ(unique_target_path(folder(), "relatorio.pdf"), folder() / "relatorio.pdf");
    touch("relatorio.pdf");
    touch("relatorio (1).pdf");
    touch("archive.tar.gz");
    touch(".config");
    touch("LEIAME");
    fs::create_directory(folder() / "pasta");
    EXPECT_EQ(unique_target_path(folder(), "relatorio.pdf"), folder() / "relatorio (2).pdf");
    EXPECT_EQ(unique_target_path(folder(), "archive.tar.gz"), folder() / "archive.tar (1).gz");
    EXPECT_EQ(unique_target_path(folder(), ".config"), folder() / ".config (1)");
    EXPECT_EQ(unique_target_path(folder(), "LEIAME"), folder() / "LEIAME (1)");
    EXPECT_EQ(unique_target_path(folder(), "pasta"), folder() / "pasta (1)");
}

// Wine cannot make symbolic links, and Windows makes them only with a privilege: Linux checks this.
#ifndef _WIN32
TEST_F(ReceivedFolder, DanglingLinkCountsAsTaken) {
    // The link's target does not exist, so a check that follows links would call the name free,
    // and writing through it would create a file outside the folder.
    fs::create_symlink(root_ / "elsewhere.txt", folder() / "a.txt");
    EXPECT_EQ(unique_target_path(folder(), "a.txt"), folder() / "a (1).txt");
    EXPECT_EQ(receive("a.txt"), folder() / "a (1).txt");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere.txt"));
}
#endif

// Numbers run from 1 to 9,999. begin still succeeds in the full folder because no final name is
// needed yet; finish is the step that fails, with NoFreeName. Freeing the last number shows that
// the search reaches it.
TEST_F(ReceivedFolder, NoPathWhenEveryNumberedNameIsTaken) {
    touch("f.txt");
    for (int n = 1; n <= 9'999; ++n) touch("f (" + std::to_string(n) + ").txt");
    EXPECT_EQ(unique_target_path(folder(), "f.txt"), std::nullopt);
    auto file = ReceivedFile::begin(folder(), "f.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->finish(names_), std::nullopt);
    EXPECT_EQ(file->failure(), ReceiveFailure::NoFreeName);
    fs::remove(folder() / "f (9999).txt");
    EXPECT_EQ(unique_target_path(folder(), "f.txt"), folder() / "f (9999).txt");
}

TEST_F(ReceivedFolder, CreatesTheSanitisedNameExclusivelyAndWritesIt) {
    touch("notas.txt");
    const std::string data = "conteudo";
    auto stored = receive("C:\\temp\\notas.txt", data);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, folder() / "notas (1).txt");
    std::ifstream in(*stored);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);
    // The first file was not touched.
    std::ifstream first(folder() / "notas.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "x");
}

// The order of finishing decides, not the order of beginning: the second transfer ends first and
// gets the plain name.
TEST_F(ReceivedFolder, TwoTransfersOfOneNameGetTwoFiles) {
    // Both are open at once; the name is taken only when each ends, and never twice.
    auto first = ReceivedFile::begin(folder(), "foto.jpg");
    auto second = ReceivedFile::begin(folder(), "foto.jpg");
    ASSERT_TRUE(first && second);
    // A separate numbering, so the first transfer can learn that the name is taken only from the
    // folder itself.
    NameNumbering other_connection;
    EXPECT_EQ(second->finish(other_connection), folder() / "foto.jpg");
    EXPECT_EQ(first->finish(names_), folder() / "foto (1).jpg");
}

// The limit is 248 bytes with the extension included. The longest number, " (9999)", adds 7, which
// makes 255. The cut must not split the two bytes of "ç", hence the UTF-8 check.
TEST(FitFileNameLength, ShortensLongNamesAtACharacterBoundaryBeforeTheExtension) {
    EXPECT_EQ(fit_file_name_length("curto.txt"), "curto.txt");
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "\xC3\xA7";  // 400 bytes of "ç"
        return s;
    }();
    const std::string fitted = fit_file_name_length(accents + ".pdf");
    EXPECT_LE(fitted.size(), 248u);
    EXPECT_EQ(fitted.substr(fitted.size() - 4), ".pdf");
    EXPECT_TRUE(is_valid_utf8(fitted));
    // An "extension" that is itself huge is shortened with the rest.
    EXPECT_LE(fit_file_name_length("a." + std::string(400, 'x')).size(), 248u);
}

// The part before the first dot is compared without regard to case or trailing spaces, so
// "Nul.tar.gz" and "AUX .txt" are caught. The superscript in "COM¹" counts as a digit. Longer or
// incomplete names such as "COM10", "xcon" and "LPT" stay as they are, and so does ".con", where
// nothing precedes the dot.
TEST(SanitizeFileName, ReservedDeviceNamesBecomeFileNames) {
    const std::vector<NameCase> cases = {
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"AUX .txt", "_AUX .txt"},
        {"prn", "_prn"},
        {"COM1", "_COM1"},
        {"lpt9.log", "_lpt9.log"},
        {"COM0.bin", "_COM0.bin"},
        {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
        {"conin$", "_conin$"},
        {"C:\\dir\\CONOUT$.txt", "_CONOUT$.txt"},
        {"  nul  ", "_nul"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"COM10", "COM10"},
        {"xcon", "xcon"},
        {".con", ".con"},
        {"LPT", "LPT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(sanitize_file_name(c.received), c.expected);
    }
}

// On Windows, opening such a name could reach a device instead of creating a file. A regular file
// of 5 bytes, the length of "dados", shows that the data was stored.
TEST_F(ReceivedFolder, ReservedDeviceNamesAreStoredAsFilesInTheFolder) {
    for (const char* name : {"CON", "nul.txt", "COM1.log", "LPT1"}) {
        SCOPED_TRACE(name);
        auto stored = receive(name, "dados");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->parent_path(), folder());
        EXPECT_TRUE(fs::is_regular_file(*stored));
        EXPECT_EQ(fs::file_size(*stored), 5u);
    }
}

// Windows allows 255 UTF-16 units per name: every name stored stays within them, numbered or not.
TEST_F(ReceivedFolder, StoredNamesFitWindowsNameLimit) {
    // Characters of one to four UTF-8 bytes. No character needs more UTF-16 units than it has
    // bytes, the last one taking four bytes but two units, so a limit in bytes also bounds the
    // units.
    const std::vector<std::string> characters = {"n", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const auto& character : characters) {
        SCOPED_TRACE(character);
        std::string name;
        for (int i = 0; i < 300; ++i) name += character;
        name += ".txt";
        auto first = receive(name);
        auto second = receive(name);
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        for (const auto& stored : {*first, *second}) {
            EXPECT_LE(stored.filename().u16string().size(), 255u);
            EXPECT_TRUE(fs::is_regular_file(stored));
            EXPECT_EQ(stored.extension(), ".txt");
        }
    }
}

// The stem is cut to 244 so that ".txt" makes 248. The second file keeps the same 244 letters and
// gains " (1)", 252 in all: the number is added after shortening and does not shorten the name
// again.
TEST_F(ReceivedFolder, VeryLongNamesAreStoredShortenedAndNumbered) {
    const std::string name = std::string(300, 'n') + ".txt";
    auto first = receive(name);
    auto second = receive(name);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename().string(), std::string(244, 'n') + ".txt");
    EXPECT_EQ(second->filename().string(), std::string(244, 'n') + " (1).txt");
}

TEST_F(ReceivedFolder, HostileNamesStayInTheFolder) {
    const std::vector<std::string> names = {
        "../fora.txt", "/etc/passwd", "\\\\srv\\share\\..\\x", "..", "", std::string(300, 'n')};
    for (const auto& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        auto stored = receive(name);
        // A refusal is accepted too; what matters is that a stored file has the folder as its
        // direct parent.
        if (stored) {
            EXPECT_EQ(stored->parent_path(), folder());
        }
    }
    // Nothing appeared next to the folder.
    std::size_t outside = 0;
    // Adds 1 for each entry of root_ other than the folder itself. "../fora.txt" taken literally
    // would be counted here.
    for (const auto& entry : fs::directory_iterator(root_)) outside += entry.path() != folder();
    EXPECT_EQ(outside, 0u);
}

}  // namespace
}  // namespace tarvo
