#pragma once
// The links of a menu page, found the way a menu author writes them: the
// href and src attributes of its tags. This is no HTML parser; it reads
// quoted and bare attribute values, skips comments, scripts and style sheets,
// and decodes the few character references that appear in addresses.

#include <string>
#include <string_view>
#include <vector>

namespace qvz::check {

struct PageLink {
    // The attribute's value, with character references decoded and blanks
    // around it removed.
    std::string target;
    int line = 0;
    // True for the attributes that navigate the view (a and area href, frame
    // and iframe src), false for what a page merely loads (pictures,
    // scripts, style sheets, media).
    bool navigates = false;
};

std::vector<PageLink> extractLinks(std::string_view html);

}
