#include "cli_engine/json_document.h"

#include <vector>

namespace quorvex::cli {

namespace {

using Json = nlohmann::json;

// A value as a message names it: compact, ASCII, cut short when long.
std::string shortText(const Json &value)
{
    std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Watches the parse for a key that an object holds twice; the library would
// keep the last value without a word.
class DuplicateKeys {
public:
    bool operator()(int, Json::parse_event_t event, Json &parsed)
    {
        using Event = Json::parse_event_t;
        if (event == Event::object_start || event == Event::array_start)
            frames_.push_back({event == Event::object_start, {}, Json::object()});
        else if (event == Event::key)
            frames_.back().key = parsed.get<std::string>();
        if (event == Event::object_end || event == Event::array_end)
            frames_.pop_back();
        const bool ended = event == Event::object_end || event == Event::array_end || event == Event::value;
        if (ended && !frames_.empty()) // a value inside a container; not the document itself
            valueRead(parsed);
        return true;
    }

    std::string found; // the first key given twice, with both values; empty when none

private:
    struct Frame {
        bool object;
        std::string key;  // the key whose value comes next
        Json firstValues; // each key's first value, as shortText
    };

    void valueRead(const Json &value)
    {
        Frame &frame = frames_.back();
        if (!frame.object)
            return;
        if (!frame.firstValues.contains(frame.key))
            frame.firstValues[frame.key] = shortText(value);
        else if (found.empty())
            found = shortText(frame.key) + " given twice in one object: "
                + frame.firstValues[frame.key].get<std::string>() + ", then " + shortText(value);
    }

    std::vector<Frame> frames_;
};

// The library's message without its code and place: "[json.exception.parse_error.101]
// parse error at line 1, column 3: syntax error ..." gives "syntax error ...".
std::string reasonOf(const Json::exception &e)
{
    std::string text = e.what();
    if (const std::size_t code = text.find("] "); text.starts_with('[') && code != std::string::npos)
        text.erase(0, code + 2);
    if (const std::size_t place = text.find(": "); text.starts_with("parse error") && place != std::string::npos)
        text.erase(0, place + 2);
    return text;
}

} // namespace

JsonReading readJsonDocument(std::string_view text)
{
    DuplicateKeys duplicates;
    Json document;
    try {
        document = Json::parse(text.begin(), text.end(), std::ref(duplicates));
    } catch (const Json::parse_error &e) {
        return {std::nullopt, "not JSON at byte " + std::to_string(e.byte) + ": " + reasonOf(e)};
    } catch (const Json::exception &e) { // a number beyond a double
        return {std::nullopt, "not JSON: " + reasonOf(e)};
    }
    if (!document.is_object() && !document.is_array())
        return {std::nullopt, "holds neither a JSON object nor an array"};
    if (!duplicates.found.empty())
        return {std::nullopt, duplicates.found};
    return {std::move(document), {}};
}

std::string indentedJson(const nlohmann::json &value)
{
    if (value.empty() && (value.is_array() || value.is_object()))
        return value.is_array() ? "[\n]\n" : "{\n}\n";
    return value.dump(4, ' ', false, Json::error_handler_t::replace) + '\n';
}

} // namespace quorvex::cli
