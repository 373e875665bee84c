// The class library's errors. Handlers raise them; the application's message loop shows them in
// the error box and goes on.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

// Replaces the first "%s" of a message pattern.
std::string FormatMessage(const std::string& pattern, const std::string& argument);

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A window description that cannot be read or bound.
class EFormError : public Exception {
public:
    using Exception::Exception;
};

// The class library's message texts.
inline constexpr const char* kSInvalidRegType = "Invalid data type for '%s'";
inline constexpr const char* kSRegGetDataFailed = "Failed to get data for '%s'";
inline constexpr const char* kSRegSetDataFailed = "Failed to set data for '%s'";
inline constexpr const char* kSResNotFound = "Resource %s not found";
inline constexpr const char* kSInvalidBitmap = "Resource %s is not a valid bitmap";
inline constexpr const char* kSInvalidStartPage = "Resource %s is not a valid website address";

// Not an error: unwinds a handler that ends the program, so that nothing after the call runs and
// the application ends in its orderly way with this exit code.
struct EProgramEnd {
    int exitCode;
};

}  // namespace vcl
