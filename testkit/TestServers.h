// Servers the URL tests start themselves on 127.0.0.1, on ports the system picks: an HTTP server,
// an HTTPS server with a certificate of a test CA made here with openssl, and an FTP server
// (pyftpdlib). Each serves the files of one folder; see tests/servers/*.py for the paths.
#pragma once

#include <sys/types.h>

#include <string>

namespace testservers {

class Server {
public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() { stop(); }

    // Starts the script with its arguments and waits for the "port N" line; false (with the
    // reason in error()) when it cannot start.
    bool start(const std::string& script, const std::string& root, const std::string& log,
               const std::string& cert = std::string(), const std::string& key = std::string());
    void stop();
    int port() const { return m_port; }
    const std::string& error() const { return m_error; }
    // Lines of the request log that contain the text.
    int requests(const std::string& text) const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_log;
    std::string m_error;
};

// A test CA, and certificates it signed: one for 127.0.0.1 and one for another host name.
struct TestCertificates {
    std::string caCertificate;
    std::string serverCertificate, serverKey;
    std::string otherHostCertificate, otherHostKey;
    std::string error;
};
// Made with openssl in the folder; false on failure (reason in certificates->error).
bool MakeCertificates(const std::string& folder, TestCertificates* certificates);

// Everything the URL tests share, made on first use and kept for the test process: a private
// folder with the served files ("served/"), a cache folder ("cache/", made the user's cache
// through XDG_CACHE_HOME), the test certificates and the servers.
class UrlTestBed {
public:
    static UrlTestBed& get();
    // Stops the servers and removes the folder.
    static void release();

    const std::string& folder() const { return m_folder; }
    std::string served(const std::string& name) const { return m_folder + "/served/" + name; }
    std::string cacheFolder() const { return m_folder + "/cache/zampdf"; }
    // Writes a served file.
    void serve(const std::string& name, const std::string& contents);
    // Removes every file of the cache folder.
    void clearCache();
    // Names in the cache folder.
    int cacheFiles() const;

    const TestCertificates& certificates();
    // Null (with the reason in *error) when the server cannot start.
    Server* http(std::string* error);
    Server* https(std::string* error);
    Server* otherHostHttps(std::string* error);
    Server* ftp(std::string* error);

    std::string httpUrl(const std::string& path);
    std::string httpsUrl(const std::string& path);
    std::string ftpUrl(const std::string& name);

private:
    UrlTestBed();
    ~UrlTestBed();
    Server* started(Server* server, const char* script, const char* log, bool tls, bool otherHost, std::string* error);

    std::string m_folder;
    bool m_certificatesMade = false;
    TestCertificates m_certificates;
    Server m_http, m_https, m_otherHost, m_ftp;
};

// The folder of the server scripts and the interpreter that has pyftpdlib.
std::string ScriptPath(const char* name);
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace testservers
