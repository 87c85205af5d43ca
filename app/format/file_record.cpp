// The file record: a parameter file's bytes and its lines.
#include "app/format/file_record.h"

#include "app/format/line_reader.h"

FileRecord record_of(std::string bytes) {
    FileRecord record{std::move(bytes), {}, 0};
    LineReader reader;
    // Must be set before the feed, which adds each line's place as it meets the line's end.
    reader.places = &record.lines;
    line_reader_feed(reader, record.bytes);
    line_reader_finish(reader);
    record.text_end = reader.text_end;
    return record;
}

// Does no range check, so the caller must keep to existing lines. The view points into the
// record's bytes and must not outlive them.
std::string_view record_value(const FileRecord& record, std::size_t line) {
    const RecordLine& l = record.lines[line - 1];
    return std::string_view(record.bytes).substr(l.start, l.length);
}

bool has_end_of_text(const FileRecord& record) { return record.text_end < record.bytes.size(); }

std::string_view after_end_of_text(const FileRecord& record) {
    if (!has_end_of_text(record)) return {};
    // With the byte 26 last, this start equals the size, which substr accepts and answers with an
    // empty view.
    return std::string_view(record.bytes).substr(record.text_end + 1);
}
