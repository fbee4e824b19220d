/*
 * Short aliases for the dynamic-size float Eigen matrix and vector types the layers use, plus idx,
 * which converts int and size_t counts to Eigen's index type.
 */
#pragma once

#include <Eigen/Core>

namespace quelora::inference
{

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ColMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
using Vector = Eigen::Matrix<float, Eigen::Dynamic, 1>;
using RowVector = Eigen::Matrix<float, 1, Eigen::Dynamic>;

inline Eigen::Index idx (std::size_t n) { return static_cast<Eigen::Index> (n); }
inline Eigen::Index idx (int n) { return static_cast<Eigen::Index> (n); }

} // namespace quelora::inference
