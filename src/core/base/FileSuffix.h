#pragma once

#include <string>
#include <string_view>

// The suffix of a path's last part, lowercase and without its point ("Shot.PNG": "png"); empty
// when the name has none. Plain ASCII, the same in every locale.
inline std::string fileSuffix(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t point = name.rfind('.');
    std::string suffix(point == std::string_view::npos ? std::string_view()
                                                       : name.substr(point + 1));
    for (char& c : suffix) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return suffix;
}
