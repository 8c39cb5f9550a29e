#pragma once
// Small builders and readers over the host for any test that drives it (host, unit and module
// tests): a translation matrix, Maya arrays to and from vectors, and the texts of the error and
// warning records.

#include <host/Output.h>

#include <maya/MMatrix.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The local matrix that moves by (x, y, z), row-vector convention.
inline MMatrix translation(double x, double y, double z)
{
    MMatrix m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// The items of a Maya array (MIntArray, MDoubleArray, ...) as a vector, for comparing in tests.
template <typename Array>
auto valuesOf(const Array& array) -> std::vector<std::decay_t<decltype(array[0])>>
{
    std::vector<std::decay_t<decltype(array[0])>> values;
    for (unsigned i = 0; i < array.length(); ++i)
        values.push_back(array[i]);
    return values;
}

// A Maya array holding the values in order: arrayOf<MIntArray>({1, 2}).
template <typename Array>
Array arrayOf(const std::vector<std::decay_t<decltype(std::declval<Array&>()[0])>>& values)
{
    Array array;
    for (const auto& value : values)
        array.append(value);
    return array;
}

// The texts of the records of one kind since the output was last cleared, in order.
inline std::vector<std::string> outputTexts(host::OutputKind kind)
{
    std::vector<std::string> texts;
    for (const host::OutputRecord& record : host::outputRecords())
        if (record.kind == kind)
            texts.push_back(record.text);
    return texts;
}

inline std::vector<std::string> errorTexts()
{
    return outputTexts(host::OutputKind::Error);
}

inline std::vector<std::string> warningTexts()
{
    return outputTexts(host::OutputKind::Warning);
}
