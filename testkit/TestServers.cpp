#include "testkit/TestServers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <vector>

namespace testservers {

std::string ScriptPath(const char* name) { return std::string(ZAMPDF_SOURCE_DIR) + "/tests/servers/" + name; }

bool Server::start(const std::string& script, const std::string& root, const std::string& log,
                   const std::string& cert, const std::string& key) {
    stop();
    m_log = log;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = "pipe";
        return false;
    }
    std::vector<std::string> arguments = {kPython, script, "--root", root, "--log", log};
    if (!cert.empty()) arguments.insert(arguments.end(), {"--cert", cert, "--key", key});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // Nothing is allocated between fork and exec: the test process has other threads.
    const std::string errorLog = log + ".err";
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        m_error = "fork";
        return false;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        // The servers' own diagnostics go next to their request log.
        int errors = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (errors >= 0) dup2(errors, STDERR_FILENO);
        execv(kPython, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    m_pid = pid;
    // The server writes its port once it listens, or ends without writing anything.
    std::string line;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFds[0]);
    if (std::sscanf(line.c_str(), "port %d", &m_port) != 1 || m_port <= 0) {
        m_error = "the server did not start: " + script + " (is " + kPython + " with pyftpdlib installed?)";
        stop();
        return false;
    }
    return true;
}

void Server::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    m_port = 0;
}

int Server::requests(const std::string& text) const {
    std::ifstream in(m_log);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}

namespace {

bool Run(const std::string& command, std::string* error) {
    std::string quiet = command + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) == 0) return true;
    *error = "failed: " + command;
    return false;
}

bool Sign(const std::string& folder, const std::string& name, const std::string& subjectAltName, std::string* error) {
    std::string base = folder + "/" + name;
    std::ofstream(base + ".ext") << "basicConstraints=CA:FALSE\nsubjectAltName=" << subjectAltName
                                 << "\nextendedKeyUsage=serverAuth\n";
    return Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + name +
                   " -keyout " + base + ".key -out " + base + ".csr",
               error) &&
           Run("openssl x509 -req -in " + base + ".csr -CA " + folder + "/ca.crt -CAkey " + folder +
                   "/ca.key -CAcreateserial -days 2 -extfile " + base + ".ext -out " + base + ".crt",
               error);
}

}  // namespace

bool MakeCertificates(const std::string& folder, TestCertificates* certificates) {
    std::string& error = certificates->error;
    if (!Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
             "-subj '/CN=zampdf test CA' -addext basicConstraints=critical,CA:TRUE "
             "-addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
                 folder + "/ca.key -out " + folder + "/ca.crt",
             &error) ||
        !Sign(folder, "server", "IP:127.0.0.1", &error) || !Sign(folder, "other", "DNS:other.invalid", &error)) {
        return false;
    }
    certificates->caCertificate = folder + "/ca.crt";
    certificates->serverCertificate = folder + "/server.crt";
    certificates->serverKey = folder + "/server.key";
    certificates->otherHostCertificate = folder + "/other.crt";
    certificates->otherHostKey = folder + "/other.key";
    return true;
}

namespace {
UrlTestBed* g_bed = nullptr;
}

UrlTestBed& UrlTestBed::get() {
    if (!g_bed) g_bed = new UrlTestBed();
    return *g_bed;
}

void UrlTestBed::release() {
    delete g_bed;
    g_bed = nullptr;
}

UrlTestBed::UrlTestBed() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/zampdf-url-XXXXXX";
    if (mkdtemp(&pattern[0])) m_folder = pattern;
    mkdir((m_folder + "/served").c_str(), 0755);
    mkdir((m_folder + "/cache").c_str(), 0700);
    setenv("XDG_CACHE_HOME", (m_folder + "/cache").c_str(), 1);
    // The servers are local: a proxy set for the machine is not asked for them.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

UrlTestBed::~UrlTestBed() {
    m_http.stop();
    m_https.stop();
    m_otherHost.stop();
    m_ftp.stop();
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

void UrlTestBed::serve(const std::string& name, const std::string& contents) {
    std::ofstream(served(name), std::ios::binary | std::ios::trunc) << contents;
}

void UrlTestBed::clearCache() {
    std::error_code ignored;
    std::filesystem::remove_all(cacheFolder(), ignored);
}

int UrlTestBed::cacheFiles() const {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(cacheFolder(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

const TestCertificates& UrlTestBed::certificates() {
    if (!m_certificatesMade) {
        m_certificatesMade = true;
        std::string folder = m_folder + "/certificates";
        mkdir(folder.c_str(), 0700);
        MakeCertificates(folder, &m_certificates);
    }
    return m_certificates;
}

Server* UrlTestBed::started(Server* server, const char* script, const char* log, bool tls, bool otherHost,
                            std::string* error) {
    if (server->port() > 0) return server;
    std::string cert, key;
    if (tls) {
        const TestCertificates& made = certificates();
        if (!made.error.empty()) {
            *error = made.error;
            return nullptr;
        }
        cert = otherHost ? made.otherHostCertificate : made.serverCertificate;
        key = otherHost ? made.otherHostKey : made.serverKey;
    }
    if (!server->start(ScriptPath(script), m_folder + "/served", m_folder + "/" + log, cert, key)) {
        *error = server->error();
        return nullptr;
    }
    return server;
}

Server* UrlTestBed::http(std::string* error) { return started(&m_http, "http_server.py", "http.log", false, false, error); }
Server* UrlTestBed::https(std::string* error) { return started(&m_https, "http_server.py", "https.log", true, false, error); }
Server* UrlTestBed::otherHostHttps(std::string* error) {
    return started(&m_otherHost, "http_server.py", "other.log", true, true, error);
}
Server* UrlTestBed::ftp(std::string* error) { return started(&m_ftp, "ftp_server.py", "ftp.log", false, false, error); }

std::string UrlTestBed::httpUrl(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(m_http.port()) + path;
}
std::string UrlTestBed::httpsUrl(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(m_https.port()) + path;
}
std::string UrlTestBed::ftpUrl(const std::string& name) {
    return "ftp://127.0.0.1:" + std::to_string(m_ftp.port()) + "/" + name;
}

}  // namespace testservers
