#include "dravkit/gyrostab/gpu_services.h"

namespace dravkit::gyrostab {

GpuServices& gpuServices() {
    static GpuServices* services = new GpuServices();
    return *services;
}

}  // namespace dravkit::gyrostab
