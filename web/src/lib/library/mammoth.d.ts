// The browser build of the Word reader has the package's own types.
declare module "mammoth/mammoth.browser.js" {
  import * as mammoth from "mammoth";
  export default mammoth;
}
