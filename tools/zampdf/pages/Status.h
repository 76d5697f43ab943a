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
    static Status Ok() { return Status(); }
    static Status InputError(std::string message) { return Status(Kind::Input, std::move(message), 0); }
    static Status DriverError(int32_t code, std::string message) {
        return Status(Kind::Driver, std::move(message), code);
    }

    bool ok() const { return kind_ == Kind::Ok; }
    bool isDriverError() const { return kind_ == Kind::Driver; }
    int32_t driverCode() const { return code_; }
    const std::string& message() const { return message_; }

private:
    enum class Kind { Ok, Input, Driver };
    Status(Kind kind, std::string message, int32_t code) : kind_(kind), code_(code), message_(std::move(message)) {}

    Kind kind_ = Kind::Ok;
    int32_t code_ = 0;
    std::string message_;
};

}  // namespace zampdf
