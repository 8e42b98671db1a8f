// A simulated board 0 in a folder of the test's own, the platform root beside it with the
// FPGA manager's files (answered by the board's manager thread), and the debug lines the
// objects log while a test runs.
#pragma once

#include "kvx3sim/fpgamanager.h"
#include "kvx3sim/kvx3sim.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class MonitorBoard : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes board 0 afresh as `model`.
    void makeBoard(uint32_t model);
    uint32_t peek(uint32_t reg);
    std::string managerFile(const char* name) const;
    void setManagerFile(const char* name, const std::string& text);
    // The manager's answered loads once it has answered `expected` of them (up to 10 s): a
    // loader that reads the state before a busy manager thread runs fails without waiting.
    uint32_t managerLoadsAfterAnswer(uint32_t expected) const;
    // Debug lines logged so far that contain `text`.
    int logged(const QString& text) const;
    static void clearLines();

    std::string _folder;
    std::string _sim;
    std::string _root;
    std::unique_ptr<kvx3sim::Board> _board;
    std::unique_ptr<kvx3sim::FpgaManager> _manager;
};
