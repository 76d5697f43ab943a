// The outcome of the tool's steps, carried up to the command that reports it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace zampdf {

// The outcome of a step: an input problem (a file that cannot be read or carried) or a driver
// error with its code.
class Status {
public:
    Status() = default;  // success
    static Status success() { return Status(); }
    static Status inputError(std::string message) { return Status(Kind::kInput, std::move(message), 0); }
    static Status driverError(int32_t code, std::string message) {
        return Status(Kind::kDriver, std::move(message), code);
    }

    bool ok() const { return m_kind == Kind::kOk; }
    bool isDriverError() const { return m_kind == Kind::kDriver; }
    int32_t driverCode() const { return m_code; }
    const std::string& message() const { return m_message; }

private:
    enum class Kind { kOk, kInput, kDriver };
    Status(Kind kind, std::string message, int32_t code) : m_kind(kind), m_code(code), m_message(std::move(message)) {}

    Kind m_kind = Kind::kOk;
    int32_t m_code = 0;
    std::string m_message;
};

}  // namespace zampdf
