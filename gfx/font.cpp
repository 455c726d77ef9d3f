// Work in progress.
namespace knl {}
