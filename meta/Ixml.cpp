#include "meta/Ixml.h"

#include <new>
#include <pugixml.hpp>
#include <sstream>

namespace meta {

namespace {

// Comments, processing instructions and the whitespace between elements are kept, so that
// what is not the track list comes out as it went in.
constexpr unsigned kParse = pugi::parse_full | pugi::parse_ws_pcdata;

std::optional<pugi::xml_node> Root(pugi::xml_document& doc, std::string_view xml) {
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), kParse, pugi::encoding_utf8);
    // Memory running out says nothing of the document: the job that needed the memory
    // fails, rather than going on without the chunk for a reason that is not true.
    if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!parsed) return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "BWFXML") return std::nullopt;
    return root;
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(text.c_str());
}

}  // namespace

std::optional<std::string> RewriteTracks(std::string_view xml, std::span<const std::string> names) {
    pugi::xml_document doc;
    auto root = Root(doc, xml);
    if (!root) return std::nullopt;
    pugi::xml_node list = root->child("TRACK_LIST");
    if (list)
        while (list.first_child()) list.remove_child(list.first_child());
    else
        list = root->append_child("TRACK_LIST");

    AddText(list, "TRACK_COUNT", std::to_string(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        pugi::xml_node track = list.append_child("TRACK");
        const std::string index = std::to_string(i + 1);
        AddText(track, "CHANNEL_INDEX", index);
        AddText(track, "INTERLEAVE_INDEX", index);
        AddText(track, "NAME", names[i]);
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string text = out.str();
    // Whitespace after the root element is still the same document.
    if (text.size() % 2 != 0) text += '\n';
    return text;
}

std::optional<std::vector<std::string>> TrackNames(std::string_view xml) {
    pugi::xml_document doc;
    const auto root = Root(doc, xml);
    if (!root) return std::nullopt;
    std::vector<std::string> names;
    for (pugi::xml_node track : root->child("TRACK_LIST").children("TRACK"))
        names.emplace_back(track.child_value("NAME"));
    return names;
}

}  // namespace meta
