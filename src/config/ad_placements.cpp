#include "config/ad_placements.h"

QCoro::Task<> AdPlacements::init()
{
    co_return;
}
