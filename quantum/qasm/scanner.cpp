/*
 * Turns source text into statements in two steps. remove_comments cuts each line at its first "//"
 * and keeps every line break. scan_statements then feeds a Scanner one white-space run or one byte
 * at a time. The Scanner buffers a statement, tracks brace depth and the current line, and emits
 * trimmed text at a top-level ';' or at the closing brace; leftover text at the end is an error.
 */
#include "quantum/qasm/scanner.hpp"

#include <algorithm>

#include "common/interrupt.hpp"
#include "common/text.hpp"

namespace tesvi_quantum::qasm::parser {

namespace text = tesvi::text;

std::string remove_comments(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (size_t start = 0;;) {
        const size_t end = source.find('\n', start);
        // Without a further line break the count is npos, and substr then takes the rest of the
        // source as the last line.
        const size_t count = end == std::string_view::npos ? end : end - start;
        const std::string_view line = source.substr(start, count);
        // Trimming also drops the "\r" of a "\r\n" line ending.
        out += text::trim_end(line.substr(0, line.find("//")));
        tesvi::interrupt::spend(line.size());
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

namespace {

class Scanner {
  public:
    void take(std::string_view ch) {
        // The first visible character fixes the line the statement is reported at.
        if (!started_ && !text::white_space_at(ch, 0)) {
            started_ = true;
            statement_line_ = line_;
        }
        switch (ch[0]) {
            case '\n':
                // Each line break adds at most one space, so blank lines inside a statement
                // collapse into one.
                if (!buffer_.empty() && buffer_.back() != ' ') buffer_ += ' ';
                ++line_;
                break;
            case ';':
                // Inside braces a ';' belongs to a gate body and is kept.
                if (depth_ == 0) return finish();
                buffer_ += ch;
                break;
            case '{':
                buffer_ += ch;
                ++depth_;
                break;
            case '}':
                buffer_ += ch;
                // The brace that closes the outermost level ends the statement; a stray '}' at
                // depth zero ends one too.
                if (depth_ <= 1) return finish();
                --depth_;
                break;
            default:
                buffer_ += ch;
        }
    }

    Result<std::vector<Statement>> end() && {
        if (!text::trim(buffer_).empty())
            return parse_error(statement_line_, "missing semicolon or closing '}'");
        return std::move(statements_);
    }

  private:
    void finish() {
        const std::string_view text = text::trim(buffer_);
        if (!text.empty()) statements_.push_back({statement_line_, std::string(text)});
        buffer_.clear();
        depth_ = 0;
        started_ = false;
    }

    std::vector<Statement> statements_;
    std::string buffer_;
    uint64_t depth_ = 0;
    uint64_t line_ = 1;
    uint64_t statement_line_ = 1;
    bool started_ = false;
};

}  // namespace

Result<std::vector<Statement>> scan_statements(std::string_view text) {
    Scanner scanner;
    for (size_t pos = 0; pos < text.size();) {
        // A white-space run at pos is taken whole; any other byte is taken alone.
        const size_t n = std::max<size_t>(text::white_space_at(text, pos), 1);
        scanner.take(text.substr(pos, n));
        pos += n;
        tesvi::interrupt::spend(READ_WORK);
    }
    return std::move(scanner).end();
}

}  // namespace tesvi_quantum::qasm::parser
