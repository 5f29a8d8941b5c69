#include "file_naming.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "random.hpp"
#include "utf8.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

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
        {"nome .", "nome "},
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
        root_ = fs::temp_directory_path() / ("tarvo-naming-" + std::to_string(random_u64()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(folder());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path folder() const { return root_ / "recebidos"; }
    void touch(const std::string& name) const { std::ofstream(folder() / name) << "x"; }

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
    fs::create_symlink(root_ / "elsewhere.txt", folder() / "a.txt");
    EXPECT_EQ(unique_target_path(folder(), "a.txt"), folder() / "a (1).txt");
    auto created = create_unique_file(folder(), "a.txt");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->path, folder() / "a (1).txt");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere.txt"));
}
#endif

TEST_F(ReceivedFolder, NoPathWhenEveryNumberedNameIsTaken) {
    touch("f.txt");
    for (int n = 1; n <= 9'999; ++n) touch("f (" + std::to_string(n) + ").txt");
    EXPECT_EQ(unique_target_path(folder(), "f.txt"), std::nullopt);
    EXPECT_FALSE(create_unique_file(folder(), "f.txt"));
    fs::remove(folder() / "f (9999).txt");
    EXPECT_EQ(unique_target_path(folder(), "f.txt"), folder() / "f (9999).txt");
}

TEST_F(ReceivedFolder, CreatesTheSanitisedNameExclusivelyAndWritesIt) {
    touch("notas.txt");
    auto created = create_unique_file(folder(), "C:\\temp\\notas.txt");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->path, folder() / "notas (1).txt");
    const std::string data = "conteudo";
    EXPECT_TRUE(created->file.write_all({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
    EXPECT_TRUE(created->file.close());
    std::ifstream in(created->path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);
    // The first file was not touched.
    std::ifstream first(folder() / "notas.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "x");
}

TEST_F(ReceivedFolder, TwoWritersOfOneNameGetTwoFiles) {
    auto first = create_unique_file(folder(), "foto.jpg");
    auto second = create_unique_file(folder(), "foto.jpg");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(second->path, folder() / "foto (1).jpg");
    // The creation itself refuses a file that appeared after the check.
    errno = 0;
    EXPECT_FALSE(OutputFile::create_new(first->path));
    EXPECT_EQ(errno, EEXIST);
}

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

TEST_F(ReceivedFolder, ReservedDeviceNamesAreStoredAsFilesInTheFolder) {
    for (const char* name : {"CON", "nul.txt", "COM1.log", "LPT1"}) {
        SCOPED_TRACE(name);
        auto created = create_unique_file(folder(), name);
        ASSERT_TRUE(created);
        const std::string data = "dados";
        EXPECT_TRUE(created->file.write_all({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
        EXPECT_TRUE(created->file.close());
        EXPECT_EQ(created->path.parent_path(), folder());
        EXPECT_TRUE(fs::is_regular_file(created->path));
        EXPECT_EQ(fs::file_size(created->path), data.size());
    }
}

// Windows allows 255 UTF-16 units per name: every name stored stays within them, numbered or not.
TEST_F(ReceivedFolder, StoredNamesFitWindowsNameLimit) {
    const std::vector<std::string> characters = {"n", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const auto& character : characters) {
        SCOPED_TRACE(character);
        std::string name;
        for (int i = 0; i < 300; ++i) name += character;
        name += ".txt";
        auto first = create_unique_file(folder(), name);
        auto second = create_unique_file(folder(), name);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->path, second->path);
        for (const auto* created : {&*first, &*second}) {
            EXPECT_LE(created->path.filename().u16string().size(), 255u);
            EXPECT_TRUE(fs::is_regular_file(created->path));
            EXPECT_EQ(created->path.extension(), ".txt");
        }
    }
}

TEST_F(ReceivedFolder, VeryLongNamesAreStoredShortenedAndNumbered) {
    const std::string name = std::string(300, 'n') + ".txt";
    auto first = create_unique_file(folder(), name);
    auto second = create_unique_file(folder(), name);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->path.filename().string(), std::string(244, 'n') + ".txt");
    EXPECT_EQ(second->path.filename().string(), std::string(244, 'n') + " (1).txt");
}

TEST_F(ReceivedFolder, HostileNamesStayInTheFolder) {
    const std::vector<std::string> names = {
        "../fora.txt", "/etc/passwd", "\\\\srv\\share\\..\\x", "..", "", std::string(300, 'n')};
    for (const auto& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        auto created = create_unique_file(folder(), name);
        if (created) {
            EXPECT_EQ(created->path.parent_path(), folder());
        }
    }
    // Nothing appeared next to the folder.
    std::size_t outside = 0;
    for (const auto& entry : fs::directory_iterator(root_)) outside += entry.path() != folder();
    EXPECT_EQ(outside, 0u);
}

}  // namespace
}  // namespace tarvo
