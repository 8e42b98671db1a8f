/*
 * Holds system facts as two tables keyed by tag, labels and values, and renders them as aligned
 * text or as name=value output. Construction runs a scan: the labels are filled from a fixed list
 * here, then the implementation object is asked to rescan the chosen sections. The getters only
 * read those tables, so they show the state of the last scan. Text output first gathers label and
 * value pairs and then lays them out in the static ToString.
 */
#include "system/orvusysteminfo.h"

#include "orvustringutils.h"
#include "system/linux/orvusysteminfoimpl.h"

namespace {

// Indexed by tag value, so the order has to follow ORVUSystemInfoTag; an entry missing at the end
// would be a null pointer, which RescanLabels would then assign from.
constexpr const char* kTagLabels[ORVU_SystemInfoTag_Count] = {
    "System Model",
    "System BIOS",
    "System Name",
    "System Boot Time",
    "OS Product Name",
    "OS Version",
    "OS Build",
    "OS Kernel Version",
    "CPU Type",
    "CPU Num Cores",
    "Memory Total",
    "Memory Used",
    "Memory Free",
    "GPU Type",
    "User Home Path",
    "User Persistence Store Path",
    "System Persistence Store Path",
    "ORVU Applications Path",
    "ORVU Utilities Path",
    "ORVU Firmware Path",
};

ORVUStatus lookUp(const ORVUSystemInfoImpl* impl, bool labels, ORVUSystemInfoTag tag, std::string& out)
{
    out.clear();
    if (!impl)
        return ORVU_STATUS_FAIL;
    const auto& table = labels ? impl->mLabels : impl->mValues;
    const auto it = table.find(int32_t(tag));
    if (it == table.end())
        return ORVU_STATUS_FAIL;
    out = it->second;
    return ORVU_STATUS_SUCCESS;
}

std::string padded(const std::string& label, std::size_t width)
{
    return label.size() < width ? label + std::string(width - label.size(), ' ') : label;
}

// The lines of a value, with CR LF and lone CR taken as line feeds.
std::vector<std::string> valueLines(const std::string& value)
{
    static const std::string lineBreakChars = "\r\n";
    static const char* const lineBreakDelims[] = {"\r\n", "\r", "\n"};
    if (value.find_first_of(lineBreakChars) == std::string::npos)
        return {value};
    std::string text = value;
    // The pair has to go first: if lone CRs were replaced before it, "a\r\nb" would turn into two
    // line feeds and gain a blank line.
    orvu::replace(text, lineBreakDelims[0], lineBreakDelims[2]);
    orvu::replace(text, lineBreakDelims[1], lineBreakDelims[2]);
    return orvu::split(text, '\n');
}

}  // namespace

ORVUSystemInfo::ORVUSystemInfo(ORVUSystemInfoMemoryUnit memoryUnit, ORVUSystemInfoSections sections)
    : mpImpl(new ORVUSystemInfoImpl(memoryUnit))
{
    // The destructor does not run for an object whose constructor throws, so mpImpl has to be
    // released here before the exception passes on.
    try {
        ORVUSystemInfo::Rescan(sections);
    } catch (...) {
        // A command that cannot start raises out of the constructor; free what it made.
        delete mpImpl;
        throw;
    }
}

ORVUSystemInfo::~ORVUSystemInfo()
{
    delete mpImpl;
}

ORVUStatus ORVUSystemInfo::Rescan(ORVUSystemInfoSections sections)
{
    return RescanLabels(sections);
}

ORVUStatus ORVUSystemInfo::RescanLabels(ORVUSystemInfoSections sections)
{
    if (!mpImpl)
        return ORVU_STATUS_FAIL;
    // Labels are set for every tag, whichever sections are scanned.
    for (int32_t tag = 0; tag < ORVU_SystemInfoTag_Count; ++tag)
        mpImpl->mLabels[tag] = kTagLabels[tag];
    return mpImpl->Rescan(sections);
}

ORVUStatus ORVUSystemInfo::GetValue(ORVUSystemInfoTag tag, std::string& value) const
{
    return lookUp(mpImpl, false, tag, value);
}

ORVUStatus ORVUSystemInfo::GetLabel(ORVUSystemInfoTag tag, std::string& label) const
{
    return lookUp(mpImpl, true, tag, label);
}

ORVUStatus ORVUSystemInfo::GetLabelValuePairs(ORVULabelValueList& pairs, bool clearFirst) const
{
    if (clearFirst)
        pairs.clear();
    for (int32_t tag = 0; tag < ORVU_SystemInfoTag_Count; ++tag) {
        std::string label, value;
        // A tag is skipped when either lookup fails or its label is empty; an empty value is still
        // listed.
        if (GetLabel(ORVUSystemInfoTag(tag), label) != ORVU_STATUS_SUCCESS ||
            GetValue(ORVUSystemInfoTag(tag), value) != ORVU_STATUS_SUCCESS || label.empty())
            continue;
        pairs.emplace_back(label, value);
    }
    // With clearFirst false, entries the caller already had count too, so success does not prove
    // that a tag was added.
    return pairs.empty() ? ORVU_STATUS_FAIL : ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUSystemInfo::ToString(std::string& text) const
{
    text = ToString(0, 3);
    return ORVU_STATUS_SUCCESS;
}

std::string ORVUSystemInfo::ToString(std::size_t wrapWidth, std::size_t gutter) const
{
    ORVULabelValueList pairs;
    // The heading has no value but still prints as "HOST INFO:", because the first pair gets a
    // colon in any case.
    append(pairs, "HOST INFO", "");
    GetLabelValuePairs(pairs, false);
    return ToString(pairs, wrapWidth, gutter);
}

std::string ORVUSystemInfo::ToString(const ORVULabelValueList& pairs, std::size_t wrapWidth, std::size_t gutter)
{
    const std::string G(gutter, ' ');
    std::size_t W = 0;
    for (const auto& pair : pairs)
        W = std::max(W, pair.first.size());
    // Leaves room for the colon. If the longest label has 8 characters, W is 9, and with a gutter
    // of 3 the values start after 12 characters.
    ++W;

    std::string out;
    bool first = true;
    for (const auto& pair : pairs) {
        std::string label = pair.first;
        const std::string& value = pair.second;
        if (!value.empty() || first)
            label += ":";
        else
            out += "\n";  // a heading: blank line before it, no colon
        first = false;

        if (wrapWidth == 0 && value.find_first_of("\r\n") == std::string::npos) {
            out += padded(label, W) + G + value + "\n";
            continue;
        }
        std::vector<std::string> pieces;
        for (const std::string& line : valueLines(value)) {
            // An empty line is kept as a piece of its own; the cutting loop below would yield
            // nothing for it and the blank line would vanish.
            if (wrapWidth == 0 || line.empty()) {
                pieces.push_back(line);
                continue;
            }
            // Cuts by byte count, not at words: width 4 turns "abcdefghij" into "abcd", "efgh" and
            // "ij".
            for (std::size_t pos = 0; pos < line.size(); pos += wrapWidth)
                pieces.push_back(line.substr(pos, wrapWidth));
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i == 0)
                out += padded(label, W) + G + pieces[i] + "\n";
            else
                out += std::string(W + gutter, ' ') + pieces[i] + "\n";
        }
    }
    return out;
}

ORVULabelValueList& ORVUSystemInfo::append(ORVULabelValueList& pairs, const std::string& label,
                                           const std::string& value)
{
    pairs.emplace_back(label, value);
    return pairs;
}

std::ostream& operator<<(std::ostream& out, const ORVUSystemInfo& info)
{
    return out << info.ToString(0, 3);
}

std::ostream& operator<<(std::ostream& out, const ORVULabelValuePair& pair)
{
    if (pair.first.empty())
        return out;
    std::string label = pair.first;
    // Makes the label usable as a key: "OS Build:" with value "7" is written as OS_Build=7.
    // Stripping comes first so that a colon followed by blanks is still found at the end.
    orvu::strip(label, orvu::WHITESPACE);
    if (!label.empty() && label.back() == ':')
        label.pop_back();
    orvu::replace(label, " ", "_");
    return out << label << "=" << pair.second;
}

std::ostream& operator<<(std::ostream& out, const ORVULabelValueList& pairs)
{
    bool first = true;
    for (const auto& pair : pairs) {
        if (!first)
            out << ", ";
        out << pair;
        first = false;
    }
    return out;
}
