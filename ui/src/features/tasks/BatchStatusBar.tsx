export function BatchStatusBar() {
  return null;
}
