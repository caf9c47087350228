// Shape of the position filter's tuning tables: one speed threshold and one
// weight row per speed class, and one weight per interval of the four-sample
// history (three intervals between the held samples plus the current one).
// Everything that sizes, walks or checks velocity and w_velocity, in the
// library and in its tools, takes the shape from here. Two outside contracts
// are fixed at today's shape and say so where they are used: the driver's
// 68-byte record (tuning/device_record.h) and the table messages of
// setQuillonPara (tuning/set_para.cpp).
#ifndef QUILLON_FILTER_TABLE_SHAPE_H
#define QUILLON_FILTER_TABLE_SHAPE_H

#include <cstdint>

constexpr int32_t SPEED_CLASSES = 3;    // entries of velocity, rows of w_velocity
constexpr int32_t WEIGHTS_PER_ROW = 4;  // weights of one row of w_velocity
constexpr int32_t TABLE_WEIGHTS = SPEED_CLASSES * WEIGHTS_PER_ROW;

#endif
