// The file record: a parameter file's bytes and its lines.
#include "app/format/file_record.h"

#include <algorithm>

FileRecord record_of(std::string bytes) {
    FileRecord record{std::move(bytes), {}, 0};
    const std::string_view all = record.bytes;
    record.text_end = std::min(all.find(END_OF_TEXT), all.size());
    std::size_t start = 0;
    while (start < record.text_end) {
        const std::size_t feed = all.substr(0, record.text_end).find('\n', start);
        if (feed == std::string_view::npos) {
            record.lines.push_back({start, record.text_end - start, LineEnd::none});
            break;
        }
        const bool cr = feed > start && all[feed - 1] == '\r';
        record.lines.push_back({start, feed - start - (cr ? 1 : 0), cr ? LineEnd::crlf : LineEnd::lf});
        start = feed + 1;
    }
    return record;
}

std::string_view record_value(const FileRecord& record, std::size_t line) {
    const RecordLine& l = record.lines[line - 1];
    return std::string_view(record.bytes).substr(l.start, l.length);
}

bool has_end_of_text(const FileRecord& record) { return record.text_end < record.bytes.size(); }

std::string_view after_end_of_text(const FileRecord& record) {
    if (!has_end_of_text(record)) return {};
    return std::string_view(record.bytes).substr(record.text_end + 1);
}
