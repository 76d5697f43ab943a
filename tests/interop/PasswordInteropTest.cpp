// Files with a user password, encrypted by qpdf (R2 40-bit, R3 128-bit RC4, R4 AES-128, R5 and R6
// AES-256) and by mutool, opened with their user and their owner passwords: pages and strings as
// pdfinfo -upw / -opw shows them, every page's bytes as qpdf gives the stored data of the file it
// decrypted; passwords beyond ASCII in their composed and decomposed forms (R6) and Latin-1
// passwords qpdf wrote as PDFDocEncoding (R4); wrong and missing passwords refused with their own
// codes; and no output of the tool holds the password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DocumentProbe.h"
#include "InteropSupport.h"
#include "zampdf.h"

namespace interop {
namespace {

struct Protected {
    const char* name;
    // The command that writes OUT from IN.
    std::string command;
    std::string user, owner;
    // What pdfinfo is given for each (poppler hashes the bytes as given); empty: the same.
    std::string popplerUser, popplerOwner;
    // Other forms of the passwords that open the file through SASLprep or PDFDocEncoding.
    std::string otherUser, otherOwner;
};

std::vector<Protected> Files() {
    const std::string qpdf = "qpdf --allow-weak-crypto --encrypt ";
    return {
        {"qpdf-r2.pdf", qpdf + "u2-Secret o2-Secret 40 -- IN OUT", "u2-Secret", "o2-Secret", "", "", "", ""},
        {"qpdf-r3.pdf", qpdf + "u3-Secret o3-Secret 128 --use-aes=n -- IN OUT", "u3-Secret", "o3-Secret", "", "", "", ""},
        {"qpdf-r4.pdf", qpdf + "u4-Secret o4-Secret 128 --use-aes=y -- IN OUT", "u4-Secret", "o4-Secret", "", "", "", ""},
        {"qpdf-r5.pdf", qpdf + "u5-Secret o5-Secret 256 --force-R5 -- IN OUT", "u5-Secret", "o5-Secret", "", "", "", ""},
        {"qpdf-r6.pdf", qpdf + "u6-Secret o6-Secret 256 -- IN OUT", "u6-Secret", "o6-Secret", "", "", "", ""},
        // "é€ü" and "ñø" composed; decomposed, e + U+0301 and u + U+0308, n + U+0303.
        {"qpdf-r6-unicode.pdf", qpdf + "'\xC3\xA9\xE2\x82\xAC\xC3\xBC' '\xC3\xB1\xC3\xB8' 256 -- IN OUT",
         "\xC3\xA9\xE2\x82\xAC\xC3\xBC", "\xC3\xB1\xC3\xB8", "", "", "e\xCC\x81\xE2\x82\xAC" "u\xCC\x88",
         "n\xCC\x83\xC3\xB8"},
        // qpdf writes "élan" and "ôwn" of the MD5 revisions as PDFDocEncoding bytes.
        {"qpdf-r4-latin.pdf", qpdf + "'\xC3\xA9lan' '\xC3\xB4wn' 128 --use-aes=y -- IN OUT", "\xC3\xA9lan",
         "\xC3\xB4wn", "\xE9lan", "\xF4wn", "", ""},
        {"mutool-rc4-40.pdf", "mutool clean -E rc4-40 -U mu-Secret -O mo-Secret IN OUT", "mu-Secret", "mo-Secret", "", "",
         "", ""},
        {"mutool-aes-256.pdf", "mutool clean -E aes-256 -U mu6-Secret -O mo6-Secret IN OUT", "mu6-Secret",
         "mo6-Secret", "", "", "", ""},
        {"mutool-rc4-128.pdf", "mutool clean -E rc4-128 -U mu3-Secret -O mo3-Secret IN OUT", "mu3-Secret", "mo3-Secret",
         "", "", "", ""},
        {"mutool-aes-128.pdf", "mutool clean -E aes-128 -U mu4-Secret -O mo4-Secret IN OUT", "mu4-Secret", "mo4-Secret",
         "", "", "", ""},
    };
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class PasswordInterop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("img2pdf", "mutool", "qpdf", "pdfinfo", "convert");
        const std::string png = m_dir.file("a.png");
        const std::string jpg = m_dir.file("b.jpg");
        ASSERT_EQ(RunCommand("convert -size 40x20 gradient: -depth 8 " + Quote(png)).exitCode, 0);
        ASSERT_EQ(RunCommand("convert -size 30x50 plasma:fractal -seed 3 " + Quote(jpg)).exitCode, 0);
        m_base = m_dir.file("base.pdf");
        ASSERT_EQ(RunCommand("img2pdf --title 'A (title)' --author Somebody " + Quote(png) + " " + Quote(jpg) + " " +
                             Quote(png) + " -o " + Quote(m_base))
                      .exitCode,
                  0);
    }

    std::string make(const Protected& file) {
        const std::string out = m_dir.file(file.name);
        const std::string command = Replace(Replace(file.command, "IN", Quote(m_base)), "OUT", Quote(out));
        EXPECT_EQ(RunCommand(command).exitCode, 0) << command;
        return out;
    }

    ScratchDir m_dir;
    std::string m_base;
};

TEST_F(PasswordInterop, UserAndOwnerPasswordsReadAsPdfinfoAndQpdfRead) {
    for (const Protected& file : Files()) {
        const std::string pdf = make(file);
        // The stored data of every page's image, from the file qpdf decrypted.
        const std::string plain = m_dir.file(std::string("plain-") + file.name);
        ASSERT_EQ(RunCommand("qpdf --password=" + Quote(file.popplerUser.empty() ? file.user : file.popplerUser) +
                             " --decrypt " + Quote(pdf) + " " + Quote(plain))
                      .exitCode,
                  0)
            << file.name;
        const std::vector<std::string> stored = QpdfImageData(plain);
        ASSERT_EQ(stored.size(), 3u) << file.name;
        const struct {
            const char* kind;
            std::string password, poppler;
        } passwords[] = {
            {"user", file.user, "-upw " + Quote(file.popplerUser.empty() ? file.user : file.popplerUser)},
            {"owner", file.owner, "-opw " + Quote(file.popplerOwner.empty() ? file.owner : file.popplerOwner)},
        };
        for (const auto& password : passwords) {
            const Opened expected = PdfInfo(pdf, password.poppler);
            ASSERT_EQ(expected.result, 0) << file.name << " " << password.kind;
            const Opened opened = OpenWithDriver(pdf, true, Recovery::kDefault, password.password);
            ASSERT_EQ(opened.result, 0) << file.name << " " << password.kind << ": " << opened.errorText;
            EXPECT_EQ(opened.pages, expected.pages) << file.name;
            EXPECT_EQ(opened.info, expected.info) << file.name << " " << password.kind;
            EXPECT_EQ(opened.pageData, stored) << file.name << " " << password.kind;
        }
        for (const std::string& other : {file.otherUser, file.otherOwner}) {
            if (other.empty()) continue;
            const Opened opened = OpenWithDriver(pdf, true, Recovery::kDefault, other);
            EXPECT_EQ(opened.result, 0) << file.name << ": another form of a password";
            EXPECT_EQ(opened.pageData, stored) << file.name;
        }
    }
}

TEST_F(PasswordInterop, WrongAndMissingPasswordsAreRefusedWithTheirOwnCodes) {
    for (const Protected& file : Files()) {
        const std::string pdf = make(file);
        const Opened none = OpenWithDriver(pdf);
        EXPECT_EQ(none.result, ZAMPDF_ERR_ENCRYPTED) << file.name;
        EXPECT_NE(none.errorText.find("no password was given"), std::string::npos) << none.errorText;
        // Near misses: a letter more, a letter less, the other case, the padding's first byte.
        const std::vector<std::string> wrong = {file.user + "x", file.owner.substr(1), "U" + file.user.substr(1),
                                                file.user + "\x28"};
        for (const std::string& password : wrong) {
            const Opened opened = OpenWithDriver(pdf, false, Recovery::kDefault, password);
            EXPECT_EQ(opened.result, ZAMPDF_ERR_PASSWORD) << file.name << " " << password;
            EXPECT_EQ(opened.errorText.find(password), std::string::npos) << opened.errorText;
            EXPECT_NE(opened.errorText.find("neither the user nor the owner password"), std::string::npos)
                << opened.errorText;
        }
    }
}

// A file whose user password is empty opens whatever password is given: none is needed.
TEST_F(PasswordInterop, AFileWithAnEmptyUserPasswordOpensWithAnyPassword) {
    for (const char* bits : {"40", "128 --use-aes=y", "256"}) {
        const std::string pdf = m_dir.file(std::string("empty-user-") + bits[0] + ".pdf");
        ASSERT_EQ(RunCommand("qpdf --allow-weak-crypto --encrypt '' owner-Secret " + std::string(bits) + " -- " +
                             Quote(m_base) + " " + Quote(pdf))
                      .exitCode,
                  0);
        const Opened expected = PdfInfo(pdf);
        for (const std::string& password : {std::string(), std::string("owner-Secret"), std::string("wrong")}) {
            const Opened opened = OpenWithDriver(pdf, true, Recovery::kDefault, password);
            EXPECT_EQ(opened.result, 0) << bits << " " << password;
            EXPECT_EQ(opened.info, expected.info) << bits << " " << password;
            EXPECT_EQ(opened.pageData.size(), 3u) << bits << " " << password;
        }
    }
}

// What the driver cannot read is named: another security handler, a /V or a revision it does
// not read. The dictionary of a qpdf file is changed in place, each name and number kept to its
// length so that the offsets stay.
TEST_F(PasswordInterop, TheErrorTextNamesTheEncryptionTheDriverDoesNotRead) {
    const std::string pdf = m_dir.file("aes128.pdf");
    ASSERT_EQ(RunCommand("qpdf --object-streams=disable --encrypt '' owner 128 --use-aes=y -- " + Quote(m_base) + " " +
                         Quote(pdf))
                  .exitCode,
              0);
    const std::vector<uint8_t> bytes = ReadBytes(pdf);
    const std::string text(bytes.begin(), bytes.end());
    const struct {
        const char* from;
        const char* to;
        const char* words;
    } changes[] = {
        {"/Filter /Standard", "/Filter /Acme_Sec", "encrypted by the security handler /Acme_Sec, which the driver does not know"},
        {"/V 4 >>", "/V 3 >>", "encrypted with /V 3 of the standard security handler, which the driver does not read"},
        {"/R 4 /", "/R 5 /", "encrypted with /V 4 and revision 5, which do not go together"},
    };
    for (const auto& change : changes) {
        const size_t at = text.find(change.from);
        ASSERT_NE(at, std::string::npos) << change.from;
        std::string changed = text;
        changed.replace(at, std::string(change.from).size(), change.to);
        const std::string out = m_dir.file("changed.pdf");
        WriteBytes(out, std::vector<uint8_t>(changed.begin(), changed.end()));
        const Opened opened = OpenWithDriver(out, false, Recovery::kDefault, "some-password");
        EXPECT_EQ(opened.result, ZAMPDF_ERR_ENCRYPTED) << change.to;
        EXPECT_EQ(opened.errorText, change.words);
    }
}

// The error text names the cipher found, for the files the driver cannot open without more.
TEST_F(PasswordInterop, TheErrorTextNamesTheCipherFound) {
    const struct {
        const char* file;
        const char* cipher;
    } expected[] = {
        {"qpdf-r2.pdf", "RC4 40-bit, revision 2"},     {"qpdf-r3.pdf", "RC4 128-bit, revision 3"},
        {"qpdf-r4.pdf", "AES-128, revision 4"},        {"qpdf-r5.pdf", "AES-256, revision 5"},
        {"qpdf-r6.pdf", "AES-256, revision 6"},
        {"mutool-aes-256.pdf", "AES-256, revision 6"},
    };
    const std::vector<Protected> files = Files();
    for (const auto& want : expected) {
        for (const Protected& file : files) {
            if (std::string(file.name) != want.file) continue;
            const std::string pdf = make(file);
            RunResult info = RunCommand(Zampdf() + " info " + Quote(pdf));
            EXPECT_EQ(info.exitCode, 2) << want.file;
            EXPECT_NE(info.err.find("-15306"), std::string::npos) << info.err;
            EXPECT_NE(info.err.find(want.cipher), std::string::npos) << info.err;
            EXPECT_EQ(info.err.find("AES") != std::string::npos, std::string(want.cipher).find("AES") == 0) << info.err;
            info = RunCommand(Zampdf() + " info --password wrong " + Quote(pdf));
            EXPECT_EQ(info.exitCode, 2) << want.file;
            EXPECT_NE(info.err.find("-15307 (the password does not open this document"), std::string::npos) << info.err;
            EXPECT_NE(info.err.find(want.cipher), std::string::npos) << info.err;
        }
    }
}

// Every way of giving the tool a password, right and wrong, for info (text and JSON) and extract:
// the password shows nowhere, neither in what the tool prints nor in the files it writes.
TEST_F(PasswordInterop, NoOutputOfTheToolHoldsThePassword) {
    const Protected file = Files()[5];  // R6, the passwords beyond ASCII
    const std::string pdf = make(file);
    const std::string right = m_dir.file("right.txt");
    const std::string wrong = m_dir.file("wrong.txt");
    WriteBytes(right, std::vector<uint8_t>(file.user.begin(), file.user.end()));
    const std::string wrongPassword = "Wr0ng-\xC3\xA9\xE2\x82\xAC-Secret";
    std::string withEnd = wrongPassword + "\n";
    WriteBytes(wrong, std::vector<uint8_t>(withEnd.begin(), withEnd.end()));
    // printf of a text into the tool's standard input, the start of a command line.
    auto piped = [](const std::string& text) { return "printf '%s' " + Quote(text) + " | "; };
    const struct {
        const char* how;
        std::string options;  // before the command's own
        std::string before;   // what the command line starts with: environment settings or a pipe
        std::string password;
        bool opens;
    } ways[] = {
        {"--password", "--password " + Quote(file.user), "", file.user, true},
        {"--password=", "--password=" + Quote(file.owner), "", file.owner, true},
        {"--password-file", "--password-file " + Quote(right), "", file.user, true},
        {"ZAMPDF_PASSWORD", "", "ZAMPDF_PASSWORD=" + Quote(file.owner) + " ", file.owner, true},
        {"wrong --password", "--password " + Quote(wrongPassword), "", wrongPassword, false},
        {"wrong --password-file", "--password-file " + Quote(wrong), "", wrongPassword, false},
        {"wrong ZAMPDF_PASSWORD", "", "ZAMPDF_PASSWORD=" + Quote(wrongPassword) + " ", wrongPassword, false},
        // The option wins over the environment.
        {"--password over ZAMPDF_PASSWORD", "--password " + Quote(file.user),
         "ZAMPDF_PASSWORD=" + Quote(wrongPassword) + " ", file.user, true},
        // From standard input, with or without one line end after it.
        {"--password-file -", "--password-file -", piped(file.user), file.user, true},
        {"--password-file - and a line end", "--password-file -", piped(file.owner + "\n"), file.owner, true},
        {"wrong --password-file -", "--password-file -", piped(wrongPassword + "\n"), wrongPassword, false},
        {"--password-file - over ZAMPDF_PASSWORD", "--password-file -",
         piped(file.user) + "ZAMPDF_PASSWORD=" + Quote(wrongPassword) + " ", file.user, true},
    };
    int index = 0;
    for (const auto& way : ways) {
        const std::string root = m_dir.file("page" + std::to_string(index++));
        const std::string commands[] = {
            way.before + Zampdf() + " --verbose info " + way.options + " " + Quote(pdf),
            way.before + Zampdf() + " info --json " + way.options + " " + Quote(pdf),
            way.before + Zampdf() + " --verbose extract " + way.options + " " + Quote(pdf) + " " + Quote(root),
        };
        for (const std::string& command : commands) {
            const RunResult run = RunCommand(command);
            EXPECT_EQ(run.exitCode, way.opens ? 0 : 2) << way.how << ": " << run.err;
            EXPECT_EQ(run.out.find(way.password), std::string::npos) << way.how;
            EXPECT_EQ(run.err.find(way.password), std::string::npos) << way.how;
            if (!way.opens) {
                EXPECT_NE(run.err.find("-15307"), std::string::npos) << way.how << ": " << run.err;
            }
        }
        // The pages were read: three files written.
        const RunResult files = RunCommand("ls " + Quote(root) + "-* 2>/dev/null | wc -l");
        EXPECT_EQ(files.out, way.opens ? "3\n" : "0\n") << way.how;
    }
    // No file the tool wrote holds the password's bytes.
    const RunResult found = RunCommand("grep -rlF -e " + Quote(file.user) + " -e " + Quote(file.owner) + " -e " +
                                       Quote(wrongPassword) + " " + Quote(m_dir.path()) + " | grep -v '\\.txt$' | grep -v '\\.pdf$'");
    EXPECT_EQ(found.out, "") << found.out;
    // A password file that cannot be read is told by its name.
    const RunResult missing = RunCommand(Zampdf() + " info --password-file " + Quote(m_dir.file("none.txt")) + " " + Quote(pdf));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read the password file"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace interop
