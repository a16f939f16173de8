#include "VectorTarget.h"

#include "PassKernels.h"
#include "TargetKernels.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace skel {
namespace {

constexpr VectorTarget kTargets[] = {VectorTarget::Baseline, VectorTarget::Avx2,
                                     VectorTarget::Avx512};

bool Supported(VectorTarget target) {
#if defined(SKEL_X86_KERNELS)
    // The checks cover the operating system saving the wide registers, not only the processor.
    switch (target) {
    case VectorTarget::Baseline:
        return true;
    case VectorTarget::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case VectorTarget::Avx512:
        return Supported(VectorTarget::Avx2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq");
    }
    return false;
#else
    return target == VectorTarget::Baseline;
#endif
}

const PassKernels& KernelsOf(VectorTarget target) {
#if defined(SKEL_X86_KERNELS)
    if (target == VectorTarget::Avx512)
        return kAvx512Kernels;
    if (target == VectorTarget::Avx2)
        return kAvx2Kernels;
#endif
    return kBaselineKernels;
}

std::string AvailableNames() {
    std::string names;
    for (const VectorTarget target : AvailableVectorTargets())
        names += (names.empty() ? "" : ", ") + std::string(NameOf(target));
    return names;
}

void Require(VectorTarget target) {
    if (!Supported(target))
        throw std::invalid_argument("this processor cannot run the " + std::string(NameOf(target)) +
                                    " kernels; it runs " + AvailableNames());
}

VectorTarget TargetFromEnvironment() {
    const char* named = std::getenv("SKELETONIZER_TARGET");
    if (named == nullptr || *named == '\0') {
        const auto available = AvailableVectorTargets();
        return available.back();
    }
    const auto* found = std::find_if(std::begin(kTargets), std::end(kTargets),
                                     [&](VectorTarget target) { return NameOf(target) == named; });
    if (found == std::end(kTargets))
        throw std::invalid_argument("SKELETONIZER_TARGET=" + std::string(named) +
                                    " names no target; this processor runs " + AvailableNames());
    Require(*found);
    return *found;
}

// Null until the first kernel runs, so that the environment is read then, and a bad value is
// reported each time kernels are asked for.
std::atomic<const PassKernels*> chosen{nullptr};
std::atomic<VectorTarget> chosenTarget{VectorTarget::Baseline};

} // namespace

std::string_view NameOf(VectorTarget target) {
    switch (target) {
    case VectorTarget::Avx2:
        return "avx2";
    case VectorTarget::Avx512:
        return "avx512";
    case VectorTarget::Baseline:
        break;
    }
    return "baseline";
}

std::vector<VectorTarget> AvailableVectorTargets() {
    std::vector<VectorTarget> available;
    for (const VectorTarget target : kTargets)
        if (Supported(target))
            available.push_back(target);
    return available;
}

VectorTarget ActiveVectorTarget() {
    ActiveKernels();
    return chosenTarget.load(std::memory_order_relaxed);
}

void UseVectorTarget(VectorTarget target) {
    Require(target);
    chosenTarget.store(target, std::memory_order_relaxed);
    chosen.store(&KernelsOf(target), std::memory_order_release);
}

const PassKernels& ActiveKernels() {
    if (const PassKernels* kernels = chosen.load(std::memory_order_acquire))
        return *kernels;
    UseVectorTarget(TargetFromEnvironment());
    return *chosen.load(std::memory_order_acquire);
}

} // namespace skel
