/*
 * Parses tab-separated text into dialog templates and keeps them in one store, keyed by dialog id.
 * A dialog line starts a template, and the control lines after it belong to it until the next
 * dialog line. The embedded texts are parsed the first time the store is searched, listed or added
 * to, under the store's lock, and a template stored later replaces one with the same id. The
 * conversion from dialog units to pixels and the slot for the hosted-control factory are kept here
 * too.
 */
#include "framework/dialog_template.h"
#include "framework/dialog_template_ids.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

// The text is a view and owns nothing. It only has to last through parsing, since templates keep
// their own copies of the strings.
struct SvEmbeddedDialog {
    const char* name;
    std::string_view text;
};
std::vector<SvEmbeddedDialog> SvEmbeddedDialogFiles();

namespace {
// Empty fields are kept, so two tabs in a row give an empty part and the later columns stay in
// place. There is at least one part even for empty input, so the parser can read f[0] without a
// test.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return parts;
}

// The whole text has to be a number: "12x", "+5", " 5" and an empty field are refused, as is a
// number too large for int. "-3" is accepted.
bool ParseInt(std::string_view s, int& v)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// A single "-" stands for no styles. Empty words are dropped, so "a,,b" gives a and b, but spaces
// are not trimmed and would become part of the name.
std::vector<std::string> ParseStyles(std::string_view s)
{
    std::vector<std::string> out;
    if (s == "-")
        return out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        std::string_view word = s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!word.empty())
            out.emplace_back(word);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Tabs and line breaks separate fields and lines, so text can hold them only as \t and \n. Another
// character after a backslash stands for itself, which makes a doubled backslash a single one; a
// lone backslash at the end is kept.
wxString Unescape(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return wxString::FromUTF8(out);
}

// The caller has to make sure that four fields exist from at on; both callers test for 8 fields
// first. Positions may be negative, sizes may not, and r is written only on success.
bool ParseRect(const std::vector<std::string_view>& f, std::size_t at, wxRect& r)
{
    int v[4];
    for (int i = 0; i < 4; ++i) {
        if (!ParseInt(f[at + i], v[i]))
            return false;
    }
    if (v[2] < 0 || v[3] < 0)
        return false;
    r = wxRect(v[0], v[1], v[2], v[3]);
    return true;
}

// The lock guards the flag and the map. LoadEmbedded does not take it, so its callers must already
// hold it.
struct Store {
    std::mutex lock;
    bool loaded = false;
    std::map<UINT, DialogTemplate> templates;
};
Store& TheStore()
{
    static Store s;
    return s;
}

void LoadEmbedded(Store& s)
{
    if (s.loaded)
        return;
    // Set before parsing, so the embedded texts are read only once whatever the outcome.
    s.loaded = true;
    for (const SvEmbeddedDialog& file : SvEmbeddedDialogFiles()) {
        std::vector<DialogTemplate> parsed;
        std::string error;
        ParseDialogTemplates(file.text, parsed, &error);
        for (DialogTemplate& t : parsed)
            s.templates[t.id] = std::move(t);
    }
}

} // namespace

// The factory is created on first use and stays empty until SetHostedControlFactory is called.
HostedControlFactory& HostedFactoryRef()
{
    static HostedControlFactory f;
    return f;
}

bool DialogItem::Has(std::string_view style) const { return std::find(styles.begin(), styles.end(), style) != styles.end(); }
bool DialogTemplate::Has(std::string_view style) const { return std::find(styles.begin(), styles.end(), style) != styles.end(); }

// Appends to out and stops at the first bad line, so templates read before it remain in out. The
// line number in the error counts comments and blank lines too, to match what an editor shows.
bool ParseDialogTemplates(std::string_view text, std::vector<DialogTemplate>& out, std::string* error)
{
    DialogTemplate* current = nullptr;
    int lineNo = 0;
    auto fail = [&](const char* what) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // A last line without a line break moves pos to the end, which stops the loop.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string_view> f = SplitTabs(line);
        if (f[0] == "dialog") {
            DialogTemplate t;
            int id = 0;
            // The field count is tested first, so f[1] and the rectangle are read only when they
            // exist. A negative dialog id is refused before the cast to UINT, whereas a control
            // may have -1.
            if (f.size() < 8 || !ParseInt(f[1], id) || id < 0 || !ParseRect(f, 2, t.rect))
                return fail("dialog needs: id x y cx cy styles caption");
            t.id = UINT(id);
            t.styles = ParseStyles(f[6]);
            t.caption = Unescape(f[7]);
            out.push_back(std::move(t));
            // The push_back above may move the templates in memory, so the pointer is taken again
            // after each one.
            current = &out.back();
            continue;
        }
        if (!current)
            return fail("control before any dialog line");
        DialogItem item;
        if (f.size() < 8 || !ParseInt(f[1], item.id) || !ParseRect(f, 2, item.rect))
            return fail("control needs: kind id x y cx cy styles text");
        item.kind = std::string(f[0]);
        item.styles = ParseStyles(f[6]);
        item.text = Unescape(f[7]);
        current->items.push_back(std::move(item));
    }
    return true;
}

// Null means an unknown id. The pointer stays usable after the lock is released, because a
// std::map does not move its entries when others are added. Registering the same id again changes
// the template it points to.
const DialogTemplate* FindDialogTemplate(UINT id)
{
    Store& s = TheStore();
    std::lock_guard g(s.lock);
    LoadEmbedded(s);
    auto it = s.templates.find(id);
    return it == s.templates.end() ? nullptr : &it->second;
}

// The ids come out in ascending order, as the map sorts them.
std::vector<UINT> GetDialogTemplateIds()
{
    Store& s = TheStore();
    std::lock_guard g(s.lock);
    LoadEmbedded(s);
    std::vector<UINT> ids;
    for (const auto& [id, t] : s.templates)
        ids.push_back(id);
    return ids;
}

// All or nothing: the text is parsed completely before the store is touched, so an error on any
// line leaves the stored templates as they were.
bool RegisterDialogTemplates(std::string_view text, std::string* error)
{
    std::vector<DialogTemplate> parsed;
    if (!ParseDialogTemplates(text, parsed, error))
        return false;
    Store& s = TheStore();
    std::lock_guard g(s.lock);
    // The embedded templates have to be in place first. Loaded afterwards, they would overwrite
    // the ones registered here.
    LoadEmbedded(s);
    for (DialogTemplate& t : parsed)
        s.templates[t.id] = std::move(t);
    return true;
}

void SetHostedControlFactory(HostedControlFactory factory) { HostedFactoryRef() = std::move(factory); }

// The edges are converted and the size is their difference, so controls that touch in the template
// also touch on screen. With baseX 7, x 1 and width 5 give edges 1 and 10, thus width 9, and a
// neighbour at x 6 starts at 10. Converting the width alone would give 8 and leave a gap.
wxRect MapDialogRect(const CDialogUnits& u, const wxRect& d)
{
    auto mx = [&](int v) { return (v * u.baseX) / 4; };
    auto my = [&](int v) { return (v * u.baseY) / 8; };
    int left = mx(d.x), top = my(d.y);
    int right = mx(d.x + d.width), bottom = my(d.y + d.height);
    return wxRect(left, top, right - left, bottom - top);
}
