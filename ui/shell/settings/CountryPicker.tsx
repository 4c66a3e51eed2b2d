import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../icons";
import { COUNTRIES_BY_NAME } from "../countryTable";
import { placeDropdown, type DropdownPlacement } from "../menuPlacement";

const PANEL_ROOM = 300;
const PANEL_GAP = 4;

interface CountryPickerProps {
  value: string;
  disabled: boolean;
  onChoose: (code: string) => void;
}

/** Filters by name, case-insensitive, ignoring surrounding spaces. */
export function matchCountries(query: string) {
  const needle = query.trim().toLowerCase();
  return needle === ""
    ? COUNTRIES_BY_NAME
    : COUNTRIES_BY_NAME.filter((c) => c.name.toLowerCase().includes(needle));
}

export function CountryPicker({ value, disabled, onChoose }: CountryPickerProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [placement, setPlacement] = useState<DropdownPlacement | null>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const matches = useMemo(() => matchCountries(query), [query]);
  const chosen = COUNTRIES_BY_NAME.find((c) => c.code === value);

  useLayoutEffect(() => {
    if (!open || !trigger.current) return;
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    setPlacement(
      placeDropdown(trigger.current.getBoundingClientRect(), viewport, PANEL_ROOM, PANEL_GAP),
    );
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    const outside = (event: Event) => {
      const target = event.target as Node | null;
      if (panel.current?.contains(target) || trigger.current?.contains(target)) return;
      close();
    };
    const onScroll = (event: Event) => {
      if (!panel.current?.contains(event.target as Node | null)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        close();
      }
    };
    document.addEventListener("mousedown", outside, true);
    document.addEventListener("scroll", onScroll, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", outside, true);
      document.removeEventListener("scroll", onScroll, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("resize", close);
    };
  }, [open]);

  const choose = (code: string) => {
    onChoose(code);
    setOpen(false);
  };

  return (
    <div className="country-picker">
      <button
        ref={trigger}
        type="button"
        className="country-picker__trigger"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          setQuery("");
          setOpen((was) => !was);
        }}
      >
        <span>{chosen?.name ?? "Not set"}</span>
        <Icon name="chevron-down" size={14} />
      </button>
      {open &&
        placement &&
        // On the page's body: the dialog's transform would make itself the fixed panel's frame.
        createPortal(
          <div
            ref={panel}
            className="country-picker__panel"
            style={{ position: "fixed", ...placement }}
            data-testid="country-panel"
          >
            <input
              className="country-picker__search"
              placeholder="Search countries..."
              autoFocus
              value={query}
              onChange={(event) => setQuery(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && matches[0]) {
                  event.preventDefault();
                  choose(matches[0].code);
                }
              }}
            />
            <div className="country-picker__list" role="listbox">
              {matches.length === 0 && <div className="country-picker__empty">No matches</div>}
              {matches.map((country) => (
                <button
                  key={country.code}
                  type="button"
                  role="option"
                  aria-selected={country.code === value}
                  className="country-picker__option"
                  onClick={() => choose(country.code)}
                >
                  <span>{country.name}</span>
                  {country.code === value && <Icon name="check" size={14} />}
                </button>
              ))}
            </div>
          </div>,
          document.body,
        )}
    </div>
  );
}
