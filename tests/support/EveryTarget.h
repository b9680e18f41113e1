#pragma once

// Runs a kernel's checks on every instruction set the kernels are built for that this
// processor runs, each chosen in turn, then leaves the choice to the dispatcher again: the
// processor the tests run on would otherwise test its own widest vectors alone.

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdint>

namespace testwave {

template <class Check>
void OnEveryTarget(Check check) {
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::GetChosenTarget().Update(target);
        check();
    }
    hwy::GetChosenTarget().DeInit();
}

}  // namespace testwave
