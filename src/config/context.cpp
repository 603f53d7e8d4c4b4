/*
 * Assembles the context; the asset table and icon only view their bytes, which must outlive it.
 */
#include "config/context.hpp"

namespace quorv::config {

AppContext build_context(AssetTable assets, WindowIcon icon) {
  return AppContext{
      .config = app_config(),
      .package = package_info(),
      .default_icon = icon,
      .assets = assets,
      .capability = capability_groups(),
  };
}

}  // namespace quorv::config
