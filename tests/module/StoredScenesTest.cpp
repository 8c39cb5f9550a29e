// Scenes saved by an earlier build of the plug-in (tests/data, made by stored_layers.mel) open and
// save again byte for byte in their own format: saved before any command reached the layers, and
// again once a query has decoded them into the mesh's manager. An ASCII save large enough to be
// written by tasks of the thread pool gives the same bytes on one thread as on several.

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>
#include <host/Threads.h>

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

// A grid of 5041 vertices with two layers: its weight rows, mesh values and layer chunks are
// enough for the save to split its blocks over the pool's tasks. The bytes are those of the save
// on one thread, and the scene they open to saves to them again.
TEST(StoredScenes, AnAsciiSaveWrittenInTasksIsTheSameOnOneThreadAndOnEight)
{
    ASSERT_TRUE(host::loadPlugin("varnwick"));
    for (const char* line : {"polyPlane -w 2 -h 2 -sx 70 -sy 70 -n grid", "select -cl", "joint -p -1 0 0 -n a",
                             "joint -p 0 0.5 0 -n b", "joint -p 1 0 0 -n c", "skinCluster -n gridSkin a b c grid",
                             "vxSkinLayer -lda grid", "vxSkinLayer -add -n base grid", "vxSkinLayer -add -n top grid"})
        ASSERT_TRUE(host::runMel(line).status) << line;
    host::setThreadCount(1);
    const std::string serial = savedAgain(host::SceneFormat::Ascii);
    host::setThreadCount(8);
    EXPECT_TRUE(savedAgain(host::SceneFormat::Ascii) == serial);

    std::istringstream in(serial);
    int problems = -1;
    ASSERT_TRUE(host::openScene(in, &problems));
    EXPECT_EQ(problems, 0);
    EXPECT_TRUE(savedAgain(host::SceneFormat::Ascii) == serial);
    host::setThreadCount(0);
    host::newScene();
    EXPECT_TRUE(host::unloadPlugin("varnwick"));
}
