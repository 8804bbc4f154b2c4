#pragma once
#include <functional>
#include <optional>

#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

class EmptyView : public View {
public:
    EmptyView() = default;
};

// Takes the space a stack has left along its axis, at least `minLength` (the default spacing when none).
class Spacer : public View {
public:
    explicit Spacer(std::optional<double> minLength = std::nullopt);
};

// Spacing none means the platform's: 8 between views, nothing next to a spacer.
class HStack : public View {
public:
    HStack(Views children) : HStack(VerticalAlignment::center, std::nullopt, std::move(children)) {}
    HStack(VerticalAlignment alignment, Views children) : HStack(alignment, std::nullopt, std::move(children)) {}
    HStack(double spacing, Views children) : HStack(VerticalAlignment::center, spacing, std::move(children)) {}
    HStack(VerticalAlignment alignment, std::optional<double> spacing, Views children);
};

class VStack : public View {
public:
    VStack(Views children) : VStack(HorizontalAlignment::center, std::nullopt, std::move(children)) {}
    VStack(HorizontalAlignment alignment, Views children) : VStack(alignment, std::nullopt, std::move(children)) {}
    VStack(double spacing, Views children) : VStack(HorizontalAlignment::center, spacing, std::move(children)) {}
    VStack(HorizontalAlignment alignment, std::optional<double> spacing, Views children);
};

class ZStack : public View {
public:
    ZStack(Views children) : ZStack(Alignment::center, std::move(children)) {}
    ZStack(Alignment alignment, Views children);
};

// Several views that join the list of the container they stand in.
class Group : public View {
public:
    Group(Views children);
};

// A child shown while `condition` holds. Its place among its siblings is kept either way, so the views after
// it keep their state when it comes and goes; with `otherwise`, each branch has an identity of its own, so
// switching branches starts the other one fresh.
View If(bool condition, View then, View otherwise = View());
// The same, making the branch that shows only.
template <class Then>
    requires std::invocable<const Then&>
View If(bool condition, const Then& then) {
    return If(condition, condition ? View(then()) : View());
}
template <class Then, class Otherwise>
    requires std::invocable<const Then&> && std::invocable<const Otherwise&>
View If(bool condition, const Then& then, const Otherwise& otherwise) {
    return condition ? If(true, View(then())) : If(false, View(), View(otherwise()));
}

// One view per element, each identified by the element's id rather than its position, so state follows
// the element when the list is reordered.
class ForEach : public View {
public:
    template <class Collection, class IdOf, class Content>
    ForEach(const Collection& items, IdOf idOf, Content content) {
        std::vector<Item> list;
        for (const auto& item : items) {
            const auto id = idOf(item);
            list.push_back({ std::hash<std::decay_t<decltype(id)>> {}(id), View(content(item)) });
        }
        *this = ForEach(std::move(list));
    }
    // Identified by index.
    ForEach(int count, const std::function<View(int)>& content);

    struct Item {
        std::size_t id;
        View view;
    };
    explicit ForEach(std::vector<Item> items);
};

}
