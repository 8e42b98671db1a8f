// Board 0 of a fresh simulation folder with a card object open on it, for the card
// benchmarks; the folder is removed at the end of the run.
#pragma once

#include <stdlib.h>

#include <memory>
#include <string>

#include "kvx3card.h"
#include "kvx3sim/kvx3sim.h"

struct SimulatedCard
{
    SimulatedCard()
    {
        char pattern[] = "/tmp/orvukvx3-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("ORVU_KVX3_SIM", folder.c_str(), 1);
        kvx3sim::CreateBoard(folder, 0, 0x10922400, kvx3sim::ClockMode::Stepped, nullptr);
        board = kvx3sim::Board::Open(folder, 0, nullptr);
        card = std::make_unique<CKVX3Card>(0);
    }
    ~SimulatedCard()
    {
        card.reset();
        board.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::unique_ptr<kvx3sim::Board> board;
    std::unique_ptr<CKVX3Card> card;
};
