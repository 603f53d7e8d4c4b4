// The product logo, shown in the title bar and fetched with the page (index.html preloads it).
export const LOGO_URL = '/logo.png';
