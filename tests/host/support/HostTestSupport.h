#pragma once
// Small builders and readers over the host for any test that drives it (host, unit and module
// tests): a translation matrix and the texts of the error records.

#include <host/Output.h>

#include <maya/MMatrix.h>

#include <string>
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

// The texts of the error records since the output was last cleared, in order.
inline std::vector<std::string> errorTexts()
{
    std::vector<std::string> texts;
    for (const host::OutputRecord& record : host::outputRecords())
        if (record.kind == host::OutputKind::Error)
            texts.push_back(record.text);
    return texts;
}
