// The grip and the "more" icons drawn as one path of dots each, the same dots as their icon set's
// (circles of radius 1 stroked 2 wide, in the text's colour): one element instead of one per dot, for
// icons drawn on every tile of a long grid, each built again as rows come into view.
const cercles = (centres: readonly (readonly [number, number])[]) =>
  centres.map(([x, y]) => `M${x + 1} ${y}a1 1 0 1 0-2 0a1 1 0 1 0 2 0`).join("");

const POINTS_POIGNEE = cercles([
  [9, 12],
  [9, 5],
  [9, 19],
  [15, 12],
  [15, 5],
  [15, 19],
]);
const POINTS_MENU = cercles([
  [12, 12],
  [19, 12],
  [5, 12],
]);

function Points({ taille, d }: { taille: number; d: string }) {
  return (
    <svg
      width={taille}
      height={taille}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
    >
      <path d={d} />
    </svg>
  );
}

/** Six dots in two columns, for what is dragged. */
export const IconePoignee = ({ taille = 14 }: { taille?: number }) => <Points taille={taille} d={POINTS_POIGNEE} />;
/** Three dots in a row, for a menu of more actions. */
export const IconeMenu = ({ taille = 16 }: { taille?: number }) => <Points taille={taille} d={POINTS_MENU} />;
