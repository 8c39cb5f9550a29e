#pragma once
// A new scene with the host thread pool running, for the tests of units that split their work
// over the pool (transfer tables, transfers between managers).

#include <host/Scene.h>
#include <host/Threads.h>

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

struct ThreadPoolScene : ::testing::Test {
    void SetUp() override
    {
        host::newScene();
        ASSERT_TRUE(MThreadPool::init());
    }
    void TearDown() override
    {
        MThreadPool::release();
        host::setThreadCount(0);
        host::newScene();
    }
};
