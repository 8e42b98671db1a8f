// Linux part of ORVUProcess; it holds no data and is kept for the facade's shape.
#pragma once

class ORVUProcessImpl
{
public:
    ORVUProcessImpl() = default;
    virtual ~ORVUProcessImpl() = default;
};
