// Field lists of the connection entries. An entry class names its fields once, in order,
// each with its offset (ORVANE_ENTRY_FIELD); from that one list the entry is copied field
// by field and its shared handles are let go of. A compile-time check (LaidOutInOrder) lays
// the listed fields out one after the other, as the compiler does, and compares every
// offset and the size of the class: a field added to the class and not to its list shifts
// a later field or the size and stops the build. Only a field narrow enough to sit in the
// padding in front of the next one could pass unseen; a shared handle never can, since a
// gap of padding is always narrower than the pointer alignment such a handle needs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "OrvaneLogger/Shared.hpp"

namespace orvane::fields {

constexpr size_t AlignUp(size_t offset, size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// One listed field: its member pointer and its offset in the class.
template <class Entry, class T>
struct Field {
    T Entry::*member;
    size_t offset;
};

template <class Entry, class T>
constexpr Field<Entry, T> MakeField(T Entry::*member, size_t offset) {
    return {member, offset};
}

// True when the listed fields, laid out one after the other with their natural
// alignment, sit at their offsets and fill the class exactly.
template <class Entry, class... T>
constexpr bool LaidOutInOrder(const std::tuple<Field<Entry, T>...>& list) {
    size_t next = 0;
    size_t alignment = 1;
    bool inPlace = true;
    std::apply(
        [&](const auto&... field) {
            ((inPlace = inPlace && field.offset == AlignUp(next, alignof(T)),
              next = field.offset + sizeof(T),
              alignment = alignof(T) > alignment ? alignof(T) : alignment),
             ...);
        },
        list);
    return inPlace && AlignUp(next, alignment) == sizeof(Entry);
}

// Arrays of at least this many bytes are copied page by page (CopyWhereDifferent).
constexpr size_t kPageBytes = 4096;

// Copies `size` bytes as memcpy does, but writes only the pages of `to` whose bytes differ
// from `from`'s. A large buffer copied from one that was never used (the receive buffer of
// a new entry, which the lists copy into its node) leaves the copy's pages unwritten, so
// that they become resident only once a receive uses them, not when the entry is made.
inline void CopyWhereDifferent(void* to, const void* from, size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    while (size > 0) {
        // Up to the next page boundary of the destination.
        const size_t intoPage = reinterpret_cast<uintptr_t>(out) % kPageBytes;
        const size_t piece = size < kPageBytes - intoPage ? size : kPageBytes - intoPage;
        if (std::memcmp(out, in, piece) != 0) std::memcpy(out, in, piece);
        out += piece;
        in += piece;
        size -= piece;
    }
}

// One field's copy: arrays by their bytes (the large ones only where they differ), atomics
// by their value, the rest (shared handles among them) by assignment.
template <class T, size_t N>
void CopyOne(T (&to)[N], const T (&from)[N]) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (sizeof to >= 2 * kPageBytes) {
        CopyWhereDifferent(to, from, sizeof to);
    } else {
        std::memcpy(to, from, sizeof to);
    }
}
template <class T>
void CopyOne(std::atomic<T>& to, const std::atomic<T>& from) {
    to.store(from.load());
}
template <class T>
void CopyOne(T& to, const T& from) {
    to = from;
}

template <class Entry, class... T>
void CopyFields(Entry& to, const Entry& from, const std::tuple<Field<Entry, T>...>& list) {
    std::apply([&](const auto&... field) { (CopyOne(to.*field.member, from.*field.member), ...); },
               list);
}

template <class T>
void ReleaseOne(Shared<T>& handle) {
    handle.reset();
}
template <class T>
void ReleaseOne(T&) {}

// Lets go of every shared handle among the listed fields; the other fields stay.
template <class Entry, class... T>
void ReleaseSharedFields(Entry& entry, const std::tuple<Field<Entry, T>...>& list) {
    std::apply([&](const auto&... field) { (ReleaseOne(entry.*field.member), ...); }, list);
}

}  // namespace orvane::fields

// One entry of a field list: the member and its offset, which only the name can give.
#define ORVANE_ENTRY_FIELD(Class, name) \
    ::orvane::fields::MakeField(&Class::name, offsetof(Class, name))

// The field list of an entry made from its layout table (OrvaneLogger/entry_layout.hpp):
// every field of the table's rows, in their order, so that the table is the one place that
// names the fields.
#define ORVANE_LAYOUT_FIELD(Class, name, type, sysvOffset, sysvSize, win64Offset, win64Size) \
    , std::make_tuple(ORVANE_ENTRY_FIELD(Class, name))
#define ORVANE_FIELDS_OF(TABLE) std::tuple_cat(std::tuple<>() TABLE(ORVANE_LAYOUT_FIELD))
