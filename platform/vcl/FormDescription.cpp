#include "FormDescription.h"

#include <cctype>

namespace vcl {

EFormError DescriptionError(const std::string& resourceName, int line, const std::string& what)
{
    const std::string where = line > 0 ? ", line " + std::to_string(line) : "";
    return EFormError("Window description " + resourceName + where + ": " + what);
}

namespace {

class Parser {
public:
    Parser(const std::string& text, const std::string& resource) : s_(text), resource_(resource) {}

    DfmObject Document()
    {
        DfmObject root = Object();
        SkipSpace();
        if (pos_ != s_.size()) Fail("text after the final 'end'");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw DescriptionError(resource_, line_, what);
    }

    void SkipSpace()
    {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') ++line_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++pos_;
            else break;
        }
    }

    static bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    std::string Identifier(bool dotted)
    {
        SkipSpace();
        const auto start = pos_;
        while (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || (dotted && s_[pos_] == '.' && pos_ > start))) ++pos_;
        if (start == pos_ || std::isdigit(static_cast<unsigned char>(s_[start]))) Fail("a name was expected");
        return s_.substr(start, pos_ - start);
    }

    void Expect(char c)
    {
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != c) Fail(std::string("'") + c + "' was expected");
        ++pos_;
    }

    bool PeekWord(const char* word)
    {
        SkipSpace();
        std::size_t i = 0;
        while (word[i] && pos_ + i < s_.size() && std::tolower(static_cast<unsigned char>(s_[pos_ + i])) == word[i]) ++i;
        return word[i] == 0 && (pos_ + i == s_.size() || !IsIdentChar(s_[pos_ + i]));
    }

    DfmObject Object()
    {
        if (!PeekWord("object")) Fail("'object' was expected");
        pos_ += 6;
        DfmObject obj;
        obj.line = line_;
        obj.name = Identifier(false);
        Expect(':');
        obj.className = Identifier(false);
        for (;;) {
            if (PeekWord("end")) {
                pos_ += 3;
                return obj;
            }
            if (pos_ >= s_.size()) Fail("the text ends inside object " + obj.name);
            if (PeekWord("object")) {
                if (++depth_ > 8) Fail("objects nested too deeply");
                obj.children.push_back(Object());
                --depth_;
                continue;
            }
            DfmProperty prop;
            prop.name = Identifier(true);
            prop.line = line_;
            Expect('=');
            prop.value = Value();
            obj.properties.push_back(std::move(prop));
        }
    }

    DfmValue Value()
    {
        SkipSpace();
        if (pos_ >= s_.size()) Fail("a value was expected");
        DfmValue v;
        const char c = s_[pos_];
        if (c == '\'' || c == '#') {
            v.kind = DfmValue::Kind::String;
            v.text = String();
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = DfmValue::Kind::Integer;
            v.integer = Integer();
        } else if (c == '[') {
            v.kind = DfmValue::Kind::Set;
            ++pos_;
            SkipSpace();
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                v.items.push_back(Identifier(false));
                SkipSpace();
                if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
                Expect(']');
                break;
            }
        } else {
            v.kind = DfmValue::Kind::Identifier;
            v.text = Identifier(true);
        }
        return v;
    }

    long long Integer()
    {
        bool negative = false;
        if (s_[pos_] == '-') { negative = true; ++pos_; }
        const auto start = pos_;
        long long n = 0;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            if (pos_ - start >= 10) Fail("number too large");
            n = n * 10 + (s_[pos_++] - '0');
        }
        if (start == pos_) Fail("a number was expected");
        return negative ? -n : n;
    }

    // 'quoted text' with '' for a quote, joined with #nn character codes.
    std::string String()
    {
        std::string out;
        while (pos_ < s_.size()) {
            if (s_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("unterminated string");
                    if (s_[pos_] == '\'') {
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') { out += '\''; pos_ += 2; continue; }
                        ++pos_;
                        break;
                    }
                    out += s_[pos_++];
                }
            } else if (s_[pos_] == '#') {
                ++pos_;
                const long long code = Integer();
                if (code < 1 || code > 255) Fail("character code out of range");
                out += static_cast<char>(code);
            } else {
                break;
            }
        }
        return out;
    }

    const std::string& s_;
    std::string resource_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int depth_ = 0;
};

}  // namespace

DfmObject ParseFormDescription(const std::string& text, const std::string& resourceName)
{
    return Parser(text, resourceName).Document();
}

}  // namespace vcl
