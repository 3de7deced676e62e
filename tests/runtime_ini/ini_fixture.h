/*
 * Gives each INI test a temporary directory and an empty document, and takes both away afterwards.
 * Tests save through the kit and compare raw bytes with contents(), or feed bytes in through
 * load() and writeRaw() and query the document with text() and integer(). Both queries turn every
 * result other than INI_FOUND into "<missing>". TearDown() disposes whatever doc holds, so a test
 * that replaces it has to dispose the old one first and leave a live one behind.
 */
#pragma once
// A document and a temporary directory for the INI tests.
#include "runtime/kits/inifile.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class IniTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::MakeTempDir("ini");
        doc = Ini_New(0);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        Ini_Dispose(doc);
        std::filesystem::remove_all(dir);
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string contents(const std::string& p) const {
        std::ifstream f(p, std::ios::binary);
        if (!f)
            return "<missing>";
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    void writeRaw(const std::string& p, const std::string& bytes) const {
        std::ofstream f(p, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Reads bytes into a fresh document (replacing doc).
    void load(const std::string& bytes) {
        Ini_Dispose(doc);
        doc = Ini_New(0);
        ASSERT_EQ(Ini_ReadFromMemory(doc, bytes.data(), bytes.size()), INI_FOUND);
    }
    // The text of an item, or "<missing>" when the kit says it is not there.
    std::string text(const char* section, const char* key, std::size_t size = 4096) const {
        // The '#' filling exposes a missing terminator: the leftover characters would follow the
        // value and fail the comparison.
        std::string buf(size, '#');
        int rc = Ini_GetStringIntoBuffer(doc, section, key, buf.data(), size);
        if (rc != INI_FOUND)
            return "<missing>";
        return std::string(buf.c_str());
    }
    std::string integer(const char* section, const char* key) const {
        int v = -777;
        int rc = Ini_GetInt(doc, section, key, &v);
        if (rc != INI_FOUND) {
            EXPECT_EQ(v, -777) << "value touched although not found";
            return "<missing>";
        }
        return std::to_string(v);
    }
    // Looks only at the top level of dir, and finds ".tmp" anywhere in a name, not just at its
    // end.
    std::size_t tempLeftovers() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().find(".tmp") != std::string::npos)
                ++n;
        return n;
    }

    std::string dir;
    IniText doc = nullptr;
};
