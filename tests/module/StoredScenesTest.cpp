// Scenes saved by an earlier build of the plug-in (tests/data, made by stored_layers.mel) open and
// save again byte for byte in their own format: saved before any command reached the layers, and
// again once a query has decoded them into the mesh's manager.

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string savedAgain(host::SceneFormat format)
{
    std::ostringstream out;
    EXPECT_TRUE(host::saveScene(out, format));
    return out.str();
}

} // namespace

TEST(StoredScenes, OpenAndSaveAgainByteForByte)
{
    ASSERT_TRUE(host::loadPlugin("varnwick"));
    const struct {
        const char* file;
        host::SceneFormat format;
    } scenes[] = {{"stored_layers.ma", host::SceneFormat::Ascii}, {"stored_layers.mb", host::SceneFormat::Binary}};
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.file);
        const std::string path = std::string(TEST_DATA_DIR) + "/" + scene.file;
        const std::string stored = fileBytes(path);
        ASSERT_FALSE(stored.empty());
        host::clearOutput();
        int problems = -1;
        ASSERT_TRUE(host::openSceneFile(path.c_str(), &problems));
        EXPECT_EQ(problems, 0);
        EXPECT_TRUE(savedAgain(scene.format) == stored);

        const host::CommandOutcome listed = host::runMel("vxSkinLayer -q -ll sheet");
        ASSERT_TRUE(listed.status);
        EXPECT_EQ(listed.result.text(), "2 group 0 4  2 3 detail 2 1 base 0");
        EXPECT_TRUE(savedAgain(scene.format) == stored);
        EXPECT_TRUE(host::outputRecords().empty());
    }
    host::newScene();
    EXPECT_TRUE(host::unloadPlugin("varnwick"));
}
