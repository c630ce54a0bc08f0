#pragma once
// A value that a view shows and changes but does not own: read it when
// drawing, write it when the user changes it. The owner tells the view to
// read again when the value changed elsewhere.

#include <functional>

namespace scrivla {

template <typename T>
struct PreferenceBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

} // namespace scrivla
